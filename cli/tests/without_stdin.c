// SPDX-License-Identifier: MIT
/* Runs a program the way a Windows service or a detached process starts
 * one: without a standard input handle at all.  Its output and errors are
 * this program's; its exit code is this program's.
 *
 *     orvikcrypto_without_stdin PROGRAM [ARGS...] */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    wchar_t command[32768] = L"";
    DWORD code;
    int n;
    if (argc < 2) {
        fwprintf(stderr, L"usage: %ls PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    /* Quoted for the command line; none of the tests' arguments holds a
     * quote or ends in a backslash. */
    for (n = 1; n < argc; ++n) {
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
    if (!CreateProcessW(argv[1], command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fwprintf(stderr, L"cannot start %ls (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}
