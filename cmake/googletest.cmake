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
    # GoogleTest's own code is not what the suite tests: at -O1 its one
    # large source compiles in half the time it takes at the build type's
    # -O3, and no longer holds up the rest of the build.
    target_compile_options(gtest PRIVATE -O1)
    target_compile_options(gtest_main PRIVATE -O1)
    # Listing the cases runs the test program through the emulator; leave
    # that to ctest, where the emulator (and Wine's prefix) is ready, not
    # the build.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
