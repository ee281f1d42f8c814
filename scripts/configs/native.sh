# SPDX-License-Identifier: MIT
# native: the whole suite, built for this machine with warnings as errors.
config_packages() { echo "${base_packages[@]}"; }
config_run() {
    configure_and_build native -DCMAKE_BUILD_TYPE=Release -DORVIKCRYPTO_WARNINGS_AS_ERRORS=ON
    run_ctest native
}
