# SPDX-License-Identifier: MIT
# Shared part of the Linux cross toolchain files: the including file sets
# ORVIKCRYPTO_CROSS_TRIPLE, CMAKE_SYSTEM_PROCESSOR and ORVIKCRYPTO_CROSS_RUNNER
# (qemu-user for another CPU, the target's own loader for one this CPU runs).
set(CMAKE_SYSTEM_NAME Linux)

# Debian's cross compilers (g++-<arch>-linux-gnu) and their sysroot.
set(CMAKE_C_COMPILER ${ORVIKCRYPTO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORVIKCRYPTO_CROSS_TRIPLE}-g++)
set(ORVIKCRYPTO_CROSS_SYSROOT /usr/${ORVIKCRYPTO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${ORVIKCRYPTO_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, gtest_discover_tests and try_run start every target program
# through the runner.
if(ORVIKCRYPTO_CROSS_RUNNER STREQUAL "qemu")
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${ORVIKCRYPTO_CROSS_QEMU_CPU} -L ${ORVIKCRYPTO_CROSS_SYSROOT})
else()
    # The sysroot's loader, run directly: the program and its libraries
    # come from the sysroot, and nothing of the target is installed on the
    # host.  Debian's multiarch i386 libraries, where a build links them
    # (the benchmark's peers), are searched after the sysroot's.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVIKCRYPTO_CROSS_SYSROOT}/lib/${ORVIKCRYPTO_CROSS_LOADER}
        --library-path ${ORVIKCRYPTO_CROSS_SYSROOT}/lib:/usr/lib/${ORVIKCRYPTO_CROSS_MULTIARCH})
endif()
