// SPDX-License-Identifier: MIT
// The terminal on Windows is the console: the key is read through the
// console API from CONIN$, never from a redirected standard input, with
// echo off, and turned into the hosts' code page.
#include "terminal.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cipher/secure_wipe.h"
#include "failure.h"
#include "stop_events_windows.h"
#include "text_windows.h"

namespace orvikcli {

namespace {

// The console input's mode to restore; a stop event reaches it only here.
HANDLE quietInput = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;

void restoreEcho() {
    if (quietInput != INVALID_HANDLE_VALUE) ::SetConsoleMode(quietInput, savedMode);
}

void writeStderr(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// The console's own input and screen, whatever standard input and output
// are redirected to; a KeyTerminal holds them.
HANDLE consoleInput = INVALID_HANDLE_VALUE;
HANDLE consoleOutput = INVALID_HANDLE_VALUE;

HANDLE openConsole(const wchar_t* name) {
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

void closeConsole(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

void writeConsole(HANDLE output, const wchar_t* text) {
    DWORD written;
    ::WriteConsoleW(output, text, static_cast<DWORD>(std::wcslen(text)), &written, nullptr);
}

}  // namespace

bool isTerminal(int fd) { return isConsole(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))); }

void useHostCodePage(unsigned codepage) {
    if (codepage != 0 && !::IsValidCodePage(codepage)) {
        throw UsageError("--codepage " + std::to_string(codepage) + " is not a code page this system has");
    }
    chooseHostCodePage(codepage);
}

// The console is the terminal: CONIN$ is its keyboard even when standard
// input comes from a file or a pipe, which is never read for the key.
KeyTerminal::KeyTerminal() {
    consoleInput = openConsole(L"CONIN$");
    consoleOutput = openConsole(L"CONOUT$");
    DWORD mode;
    found_ = consoleInput != INVALID_HANDLE_VALUE && consoleOutput != INVALID_HANDLE_VALUE &&
             ::GetConsoleMode(consoleInput, &mode) != 0;
}

KeyTerminal::~KeyTerminal() {
    closeConsole(consoleInput);
    closeConsole(consoleOutput);
}

std::vector<std::uint8_t> KeyTerminal::readSecretLine(const char* prompt) const {
    const HANDLE input = consoleInput;
    const HANDLE output = consoleOutput;
    DWORD mode;
    if (!::GetConsoleMode(input, &mode)) throw Failure("the console: cannot set it up to read the key");
    savedMode = mode;
    quietInput = input;
    const StopEventGuard guard(restoreEcho);
    constexpr DWORD kEcho = ENABLE_ECHO_INPUT;
    ::SetConsoleMode(input, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~kEcho);
    writeConsole(output, widen(prompt).c_str());

    // The room is reserved up front, as on POSIX: growing storage would be
    // freed unwiped while it holds the key typed so far.
    constexpr std::size_t kLongestTypedKey = 4096;
    std::wstring typed;
    typed.reserve(kLongestTypedKey + 2);
    bool ended = false;
    bool tooLong = false;
    DWORD error = 0;
    for (;;) {
        wchar_t c;
        DWORD got = 0;
        if (!::ReadConsoleW(input, &c, 1, &got, nullptr)) {
            error = ::GetLastError();
            break;
        }
        if (got == 0) break;
        if (c == L'\n') {
            ended = true;
            break;
        }
        if (typed.size() == kLongestTypedKey + 1) {
            tooLong = true;
            continue;  // the rest of the line is read, so that it does not become the next answer
        }
        typed.push_back(c);
    }
    restoreEcho();
    quietInput = INVALID_HANDLE_VALUE;
    writeConsole(output, L"\r\n");
    if (!typed.empty() && typed.back() == L'\r') typed.pop_back();

    std::vector<std::uint8_t> line;
    if (!typed.empty() && !tooLong) {
        const UINT codePage = hostCodePage();
        const int count = static_cast<int>(typed.size());
        BOOL lossy = FALSE;
        // UTF-8 and UTF-7 say nothing of lost characters, and have none.
        BOOL* lossFlag = codePage == CP_UTF8 || codePage == CP_UTF7 ? nullptr : &lossy;
        const int bytes = ::WideCharToMultiByte(codePage, 0, typed.data(), count, nullptr, 0, nullptr, lossFlag);
        line.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        if (bytes > 0) {
            ::WideCharToMultiByte(codePage, 0, typed.data(), count, reinterpret_cast<char*>(line.data()), bytes,
                                  nullptr, lossFlag);
        }
        if (lossy || line.size() > kLongestTypedKey) {
            tooLong = line.size() > kLongestTypedKey;
            orvik::secureWipe(line.data(), line.size());
            orvik::secureWipe(&typed[0], typed.size() * sizeof(wchar_t));
            if (!tooLong) {
                throw Failure("the prompt: the key holds characters that code page " + std::to_string(codePage) +
                              " does not have");
            }
        }
    }
    if (!typed.empty()) orvik::secureWipe(&typed[0], typed.size() * sizeof(wchar_t));
    if (error != 0) throw Failure("the console: cannot read the key (Windows error " + std::to_string(error) + ")");
    if (tooLong) throw Failure("the prompt: a typed key may hold at most 4096 bytes");
    if (!ended && line.empty()) throw Failure("the prompt: no key was entered");
    return line;
}

void drawProgressLine(const char* line) { writeStderr(line); }

// The console takes no escape sequences everywhere, so the bar is cleared
// with spaces.
void clearProgressLine() { writeStderr("\r                                                                  \r"); }

}  // namespace orvikcli
