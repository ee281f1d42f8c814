# SPDX-License-Identifier: MIT
# windows-wine: the 32-bit orvikcrypto.dll (the module existing hosts load),
# cross-built with mingw-w64; the whole suite, the loader test and the
# export/import table check under Wine in a win32 prefix, and the tool,
# orvikcrypto.exe, through its end-to-end driver; then the installed files,
# the ZIP, the installed tool and both import libraries.
source "$repo_root/scripts/lib/windows.sh"
config_packages() {
    echo "${windows_packages[@]}" g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine32:i386
}
config_run() { windows_config windows-wine i686-w64-mingw32 win32; }
