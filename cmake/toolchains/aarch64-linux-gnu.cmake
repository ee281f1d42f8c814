# SPDX-License-Identifier: MIT
# 64-bit Arm Linux, run under qemu-user (Debian: g++-aarch64-linux-gnu, qemu-user).
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ORVIKCRYPTO_CROSS_TRIPLE aarch64-linux-gnu)
set(ORVIKCRYPTO_CROSS_RUNNER qemu)
set(ORVIKCRYPTO_CROSS_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
