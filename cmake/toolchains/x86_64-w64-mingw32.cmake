# SPDX-License-Identifier: MIT
# 64-bit Windows (PE32+, x86-64): the module for 64-bit hosts.
#   cmake -S . -B build-win64 --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ORVIKCRYPTO_MINGW_TRIPLE x86_64-w64-mingw32)
set(ORVIKCRYPTO_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
