# Runs tarq-pedal-sim with ARGS and checks its exit code and what it printed (stdout and
# stderr together). Where a MIDI service exists, the program would run until stopped, so the
# test that expects it to find none is skipped there.
if(EXPECTED_OUTPUT MATCHES "no MIDI service" AND EXISTS "/dev/snd/seq")
    message("SKIPPED: this machine has a MIDI service")
    return()
endif()

execute_process(COMMAND "${PROGRAM}" ${ARGS}
                RESULT_VARIABLE exit_code
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output
                TIMEOUT 30)
message("${output}")
# A debug build of the framework (the sanitizer builds) announces its version as it starts.
string(REGEX REPLACE "JUCE v[0-9][0-9.]*\n" "" output "${output}")
if(NOT exit_code STREQUAL "${EXPECTED_EXIT}")
    message(FATAL_ERROR "exit code ${exit_code}, expected ${EXPECTED_EXIT}")
endif()
string(REPLACE "\n" " " flat "${output}")
if(NOT flat MATCHES "${EXPECTED_OUTPUT}")
    message(FATAL_ERROR "the output does not match: ${EXPECTED_OUTPUT}")
endif()
