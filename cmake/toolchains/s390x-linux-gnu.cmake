# SPDX-License-Identifier: MIT
# IBM Z Linux, big-endian, run under qemu-user (Debian: g++-s390x-linux-gnu,
# qemu-user).  Any assumption about byte order shows here.
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ORVIKCRYPTO_CROSS_TRIPLE s390x-linux-gnu)
set(ORVIKCRYPTO_CROSS_RUNNER qemu)
set(ORVIKCRYPTO_CROSS_QEMU_CPU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
