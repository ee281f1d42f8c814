# SPDX-License-Identifier: MIT
# linux-s390x: the whole suite for IBM Z Linux, big-endian, cross-built and
# run under qemu-s390x: any assumption about byte order fails here.  Left
# out as in every cross build: the tool and the OpenSSL cross-check of the
# reference model, which run natively.
source "$repo_root/scripts/lib/cross.sh"
config_packages() { echo "${cross_packages[@]}" g++-s390x-linux-gnu qemu-user; }
config_run() { cross_config linux-s390x s390x-linux-gnu; }
