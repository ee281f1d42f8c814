# SPDX-License-Identifier: MIT
# linux-aarch64: the whole suite for 64-bit Arm Linux (portable loops),
# cross-built and run under qemu-aarch64.  Left out, as in every cross
# build: the tool (a native program for this machine's terminals) and the
# OpenSSL cross-check of the reference model (it runs natively).
source "$repo_root/scripts/lib/cross.sh"
config_packages() { echo "${cross_packages[@]}" g++-aarch64-linux-gnu qemu-user; }
config_run() { cross_config linux-aarch64 aarch64-linux-gnu; }
