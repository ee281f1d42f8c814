# SPDX-License-Identifier: MIT
# orvikcrypto_gtest_cases(TARGET [TEST_PREFIX PREFIX]): the cases of a
# GoogleTest program as ctest's tests.  Each case is a test of its own,
# which ctest names when it fails and runs beside the others.  With
# ORVIKCRYPTO_TEST_WHOLE_PROGRAMS, each program is one test that runs all
# of its cases in one process: where every test process starts under
# memcheck, at half a second a start, that is one start a program instead
# of one a case (GoogleTest's output still names a case that fails).
option(ORVIKCRYPTO_TEST_WHOLE_PROGRAMS "Run each GoogleTest program as one test, all its cases in one process" OFF)
include(GoogleTest)

function(orvikcrypto_gtest_cases target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX" "")
    if(ORVIKCRYPTO_TEST_WHOLE_PROGRAMS)
        add_test(NAME ${arg_TEST_PREFIX}${target} COMMAND ${target})
    elseif(arg_TEST_PREFIX)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX ${arg_TEST_PREFIX})
    else()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()
