# GoogleTest's targets were made by platform/windows/Packages.cmake from Debian's sources.
foreach(target GTest::gtest GTest::gtest_main GTest::gmock GTest::gmock_main)
    if(NOT TARGET ${target})
        message(FATAL_ERROR "${target} is missing: GoogleTest was not added by platform/windows/Packages.cmake")
    endif()
endforeach()
set(GTest_FOUND TRUE)
