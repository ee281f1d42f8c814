# SPDX-License-Identifier: MIT
# GoogleTest for a cross build.  Debian's GoogleTest libraries are built for
# this machine; the sources of Debian's googletest package are built here by
# the cross compiler instead.
if(NOT TARGET GTest::gtest)
    set(ORVIKCRYPTO_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
        "GoogleTest sources to build with the cross compiler")
    if(NOT EXISTS ${ORVIKCRYPTO_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "No GoogleTest sources in ${ORVIKCRYPTO_GOOGLETEST_SOURCE_DIR} "
            "(Debian package googletest)")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${ORVIKCRYPTO_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Listing the cases runs the test program through the emulator; leave
    # that to ctest, where the emulator (and Wine's prefix) is ready, not
    # the build.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
