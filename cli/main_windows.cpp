// SPDX-License-Identifier: MIT
// The entry point on Windows.  The command line comes as UTF-16, so that a
// file name outside the ANSI code page reaches the tool whole; inside, the
// tool works in UTF-8 and opens files through the wide calls.  The standard
// streams carry bytes: without binary mode the C runtime would turn "\n"
// into "\r\n" on the way out and stop reading at a Ctrl+Z.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "entry.h"
#include "text_windows.h"

namespace {

// Ctrl+C and Ctrl+Break end the run as Windows' own handler does, with
// STATUS_CONTROL_C_EXIT: Wine's handler exits with 0, which would read as
// success.  Registered first, so it runs after the handlers that undo a
// half-made output.
BOOL WINAPI endOnBreak(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::SetConsoleCtrlHandler(endOnBreak, TRUE);
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int n = 0; n < argc; ++n) arguments.push_back(orvikcli::narrow(argv[n], std::wcslen(argv[n])));
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    return orvikcli::runTool(argc, pointers.data());
}
