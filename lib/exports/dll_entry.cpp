// SPDX-License-Identifier: MIT
// The module's entry point on Windows.
//
// The module is linked without the C runtime's start-up code: that code
// would import KERNEL32.dll and msvcrt.dll's C functions and run
// constructors and atexit lists, and the module has none of those to run.
// The loader still calls an entry point on attach and detach; this one
// only agrees to be loaded.
#include <windows.h>

extern "C" BOOL WINAPI orvikcryptoDllEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
