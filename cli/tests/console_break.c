// SPDX-License-Identifier: MIT
/* The end-to-end tests' way to end a Windows tool as a user would: it runs
 * the tool on a console of its own, waits until a file matching PATTERN
 * exists (the run is under way), then ends the tool by HOW:
 *
 *     orvikcrypto_console_break ctrl-c|ctrl-break|kill PATTERN TOOL [ARGS...]
 *
 * ctrl-c and ctrl-break send that console control event, kill ends the
 * process outright.  Prints the tool's exit code.  Exit status: 0 the tool
 * ended, 3 the event could not be delivered (the tool is then killed), 4
 * the file never appeared, 2 anything else. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

/* Survives the event it sends to every process on the console. */
static BOOL WINAPI survive(DWORD event) {
    (void)event;
    return TRUE;
}

static int appeared(const wchar_t *pattern) {
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(pattern, &found);
    if (listing == INVALID_HANDLE_VALUE) return 0;
    FindClose(listing);
    return 1;
}

int wmain(int argc, wchar_t **argv) {
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    wchar_t command[32768] = L"";
    DWORD code, waited;
    int n, how;
    if (argc < 4) {
        fwprintf(stderr, L"usage: %ls ctrl-c|ctrl-break|kill PATTERN TOOL [ARGS...]\n", argv[0]);
        return 2;
    }
    how = wcscmp(argv[1], L"ctrl-c") == 0 ? 0 : wcscmp(argv[1], L"ctrl-break") == 0 ? 1 : 2;
    /* The tool's arguments, quoted for its command line; none of the
     * tests' arguments holds a quote or ends in a backslash. */
    for (n = 3; n < argc; ++n) {
        wcscat(command, L"\"");
        wcscat(command, argv[n]);
        wcscat(command, L"\" ");
    }
    if (how != 2 && GetConsoleWindow() == NULL && !AllocConsole()) {
        fwprintf(stderr, L"no console to send the event on (error %lu)\n", GetLastError());
        return 3;
    }
    /* Both events go to every process on the console, this program too,
     * which survives them by a handler of its own.  (Wine 8 delivers
     * Ctrl+C so, but not Ctrl+Break.) */
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessW(argv[3], command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fwprintf(stderr, L"cannot start %ls (error %lu)\n", argv[3], GetLastError());
        return 2;
    }
    if (how != 2) SetConsoleCtrlHandler(survive, TRUE);
    for (waited = 0; !appeared(argv[2]); waited += 10) {
        if (waited >= 30000 || WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
            return 4;
        }
    }
    if (how == 2) {
        TerminateProcess(process.hProcess, 9);
    } else if (!GenerateConsoleCtrlEvent(how == 0 ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0)) {
        TerminateProcess(process.hProcess, 1);
        return 3;
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        return 3;
    }
    GetExitCodeProcess(process.hProcess, &code);
    printf("%lu\n", code);
    return 0;
}
