# SPDX-License-Identifier: MIT
# 32-bit x86 Linux (Debian: g++-i686-linux-gnu): the code path of the 32-bit
# orvikcrypto.dll.  This CPU runs i386 code, so programs run natively through
# the sysroot's loader: qemu-i386 hangs programs that start threads.
#   cmake -S . -B build-i386 --toolchain cmake/toolchains/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVIKCRYPTO_CROSS_TRIPLE i686-linux-gnu)
set(ORVIKCRYPTO_CROSS_RUNNER loader)
set(ORVIKCRYPTO_CROSS_LOADER ld-linux.so.2)
set(ORVIKCRYPTO_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
