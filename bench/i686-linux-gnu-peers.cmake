# SPDX-License-Identifier: MIT
# Toolchain file for the i386 benchmark (scripts/bench --arch i386): the
# i686 Linux cross toolchain, with Debian's multiarch i386 libraries (the
# peers, Google Benchmark) searched as well as the cross compiler's sysroot.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/toolchains/i686-linux-gnu.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH /)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
