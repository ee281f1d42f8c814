// SPDX-License-Identifier: MIT
/* Runs a program the way a Windows service or a detached process starts
 * one: without a standard input handle at all.  Its output and errors are
 * this program's; its exit code is this program's.  With --no-window it
 * also gets a console of its own that has no window (CREATE_NO_WINDOW, as
 * scheduled tasks run), whose keyboard nobody can type at.
 *
 *     orvikcrypto_without_stdin [--no-window] PROGRAM [ARGS...] */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    wchar_t command[32768] = L"";
    DWORD code;
    DWORD flags = 0;
    int first = 1;
    int n;
    if (argc > 1 && wcscmp(argv[1], L"--no-window") == 0) {
        flags = CREATE_NO_WINDOW;
        first = 2;
    }
    if (argc < first + 1) {
        fwprintf(stderr, L"usage: %ls [--no-window] PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    /* Quoted for the command line; none of the tests' arguments holds a
     * quote or ends in a backslash. */
    for (n = first; n < argc; ++n) {
        wcscat(command, L"\"");
        wcscat(command, argv[n]);
        wcscat(command, L"\" ");
    }
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = NULL;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessW(argv[first], command, NULL, NULL, TRUE, flags, NULL, NULL, &startup, &process)) {
        fwprintf(stderr, L"cannot start %ls (error %lu)\n", argv[first], GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}
