# SPDX-License-Identifier: MIT
# The Linux cross builds: the whole suite built by one of Debian's cross
# compilers with cmake/toolchains/TRIPLE.cmake, its programs run through the
# toolchain's runner (qemu-user, or the sysroot's loader for i386).
# Sourced by the linux-* configurations.

cross_packages=(cmake ninja-build googletest)

# cross_config NAME TRIPLE
cross_config() {
    local name=$1 triple=$2
    configure_and_build "$name" --toolchain "$repo_root/cmake/toolchains/$triple.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON -DORVIKCRYPTO_BUILD_TOOL=OFF
    run_ctest "$name"
}
