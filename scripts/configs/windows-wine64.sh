# SPDX-License-Identifier: MIT
# windows-wine64: the same for the 64-bit orvikcrypto.dll and orvikcrypto.exe,
# in a win64 prefix, except that the tool's end-to-end driver runs only the
# cases that differ by architecture (windows-wine runs them all).
source "$repo_root/scripts/lib/windows.sh"
config_packages() {
    echo "${windows_packages[@]}" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
}
config_run() {
    windows_config windows-wine64 x86_64-w64-mingw32 win64 -DORVIKCRYPTO_TOOL_TEST_ARCHITECTURE_ONLY=ON
}
