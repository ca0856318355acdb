# tarq-update.exe run by a user named in Latin and CJK letters, in a Wine prefix made for that
# user (TARQ_WINE_PREFIX's name with "-user", made on the first run and kept): its log under
# that user's %LOCALAPPDATA%, read back as the UTF-8 it wrote.
add_test(NAME LogForUser.latin_and_cjk_name
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/log_for_user.sh ${PROJECT_SOURCE_DIR}/platform/windows/windows.sh
                 $<TARGET_FILE:TarqUpdate>)
set_tests_properties(LogForUser.latin_and_cjk_name PROPERTIES TIMEOUT 600 RESOURCE_LOCK wine-user-prefix)

# The running mark's name, as the programs and the installer have it.
target_compile_definitions(PlatformTests PRIVATE UPDATER_RUNNING_MARK="${UPDATER_RUNNING_MARK}")
