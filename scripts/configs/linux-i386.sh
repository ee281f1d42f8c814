# SPDX-License-Identifier: MIT
# linux-i386: the whole suite for 32-bit x86 Linux, the code path of the
# 32-bit orvikcrypto.dll, cross-built and run natively through the cross
# sysroot's loader (qemu-i386 hangs programs that start threads).  Left out
# as in every cross build: the tool and the OpenSSL cross-check of the
# reference model, which run natively.
source "$repo_root/scripts/lib/cross.sh"
config_packages() { echo "${cross_packages[@]}" g++-i686-linux-gnu; }
config_run() { cross_config linux-i386 i686-linux-gnu; }
