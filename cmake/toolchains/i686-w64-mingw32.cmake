# SPDX-License-Identifier: MIT
# 32-bit Windows (PE32, i386): the module that existing hosts load.
#   cmake -S . -B build-win32 --toolchain cmake/toolchains/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ORVIKCRYPTO_MINGW_TRIPLE i686-w64-mingw32)
set(ORVIKCRYPTO_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
