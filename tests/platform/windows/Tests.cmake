# tarq-update.exe run by a user named in Latin and CJK letters, in a Wine prefix made for that
# user (TARQ_WINE_PREFIX's name with "-user", made on the first run and kept): its log under
# that user's %LOCALAPPDATA%, read back as the UTF-8 it wrote.
add_test(NAME LogForUser.latin_and_cjk_name
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/log_for_user.sh ${PROJECT_SOURCE_DIR}/platform/windows/windows.sh
                 $<TARGET_FILE:TarqUpdate>)
set_tests_properties(LogForUser.latin_and_cjk_name PROPERTIES TIMEOUT 600 RESOURCE_LOCK wine-user-prefix)

# The running mark's name, as the programs and the installer have it.
target_compile_definitions(PlatformTests PRIVATE UPDATER_RUNNING_MARK="${UPDATER_RUNNING_MARK}")

# A plain console program the tests start as a child: what it reads of its command line, its end
# past a thread left in a driver, a window program run from a console of its own, the end of the
# session sent to tarq-update, what an installer's windows show (tests/install/windows_installer.sh).
# Built beside PlatformTests, which finds it there.
add_executable(ProcessProbe ${CMAKE_CURRENT_LIST_DIR}/probe/ProcessProbe.cpp)
target_link_libraries(ProcessProbe PRIVATE UpdaterCore)
set_target_properties(ProcessProbe PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:PlatformTests>)
add_dependencies(PlatformTests ProcessProbe)

# tarq-updater.exe, a window program, asked for its help from a console, from a pipe, and with
# an unknown option; tarq-update.exe told the session ends while it writes the pedal; a --log
# name in Latin and CJK letters.
foreach(name IN ITEMS help_from_a_console session_end_while_writing unicode_log_name)
    add_test(NAME WindowsPrograms.${name}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/windows_programs.sh ${name}
                     ${PROJECT_SOURCE_DIR}/platform/windows/windows.sh $<TARGET_FILE:ProcessProbe>
                     $<TARGET_FILE:TarqUpdater> $<TARGET_FILE:TarqUpdate>)
    set_tests_properties(WindowsPrograms.${name} PROPERTIES TIMEOUT 600)
endforeach()
