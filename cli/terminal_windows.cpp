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
#include "key.h"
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

// `text` in code page `codePage`, as exact bytes or not at all: without
// WC_NO_BEST_FIT_CHARS Windows gives a look-alike ('l' for 'ł') and says
// nothing of it.  False when a character has no byte of its own there.
bool toCodePage(UINT codePage, const wchar_t* text, int count, std::vector<std::uint8_t>* bytes) {
    if (count == 0) return true;
    // UTF-8 and UTF-7 have every character; they take neither the flag nor
    // the question, and refuse only broken UTF-16.
    const bool unicode = codePage == CP_UTF8 || codePage == CP_UTF7;
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : unicode ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* lossFlag = unicode ? nullptr : &lossy;
    const int length = ::WideCharToMultiByte(codePage, flags, text, count, nullptr, 0, nullptr, lossFlag);
    if (length <= 0 || lossy) return false;
    if (bytes != nullptr) {
        bytes->resize(static_cast<std::size_t>(length));
        if (::WideCharToMultiByte(codePage, flags, text, count, reinterpret_cast<char*>(bytes->data()), length,
                                  nullptr, lossFlag) != length ||
            lossy) {
            return false;
        }
    }
    return true;
}

// The position, from 1, of the first character of `text` that code page
// `codePage` has no byte for; a surrogate pair counts as one.
std::size_t firstLost(UINT codePage, const wchar_t* text, std::size_t length) {
    std::size_t position = 1;
    for (std::size_t at = 0; at < length; ++position) {
        const std::size_t width = at + 1 < length && IS_HIGH_SURROGATE(text[at]) && IS_LOW_SURROGATE(text[at + 1]) ? 2 : 1;
        if (!toCodePage(codePage, text + at, static_cast<int>(width), nullptr)) return position;
        at += width;
    }
    return position;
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
    // A console without a window (CREATE_NO_WINDOW, a scheduled task) has
    // nobody at its keyboard: a prompt there would wait for ever.
    found_ = consoleInput != INVALID_HANDLE_VALUE && consoleOutput != INVALID_HANDLE_VALUE &&
             ::GetConsoleMode(consoleInput, &mode) != 0 && ::GetConsoleWindow() != nullptr;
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
    line.reserve(4 * (kLongestTypedKey + 2));  // as typed, reserved so as to be wiped where it lies
    std::size_t lost = 0;  // the first character the code page lacks, from 1
    const UINT codePage = hostCodePage();
    if (!typed.empty() && !tooLong) {
        if (!toCodePage(codePage, typed.data(), static_cast<int>(typed.size()), &line)) {
            lost = firstLost(codePage, typed.data(), typed.size());
        }
        tooLong = lost == 0 && line.size() > kLongestTypedKey;
        if (lost != 0 || tooLong) orvik::secureWipe(line.data(), line.size());
    }
    if (!typed.empty()) orvik::secureWipe(&typed[0], typed.size() * sizeof(wchar_t));
    if (error != 0) throw Failure("the console: cannot read the key (Windows error " + std::to_string(error) + ")");
    if (lost != 0) {
        throw UsageError("the prompt: character " + std::to_string(lost) + " of the key is not in code page " +
                         std::to_string(codePage) + ", and a look-alike would be another key; type the key in "
                         "characters the code page has, or choose the hosts' code page with --codepage");
    }
    if (tooLong) throw Failure("the prompt: a typed key may hold at most 4096 bytes");
    if (!ended && line.empty()) throw Failure("the prompt: no key was entered");
    return line;
}

void drawProgressLine(const char* line) { writeStderr(line); }

// The console takes no escape sequences everywhere, so the bar is cleared
// with spaces.
void clearProgressLine() { writeStderr("\r                                                                  \r"); }

// The hosts read the variable through GetEnvironmentVariableA, which gives
// a character the ANSI code page lacks as a look-alike or '?': "ключ" and
// "?" would be one key.  The system keeps the value in UTF-16, so that is
// read too, and a value whose ANSI bytes are not exactly it is refused.
bool environmentKey(const std::string& name, const std::string& where, std::vector<std::uint8_t>& bytes) {
    const std::wstring wideName = widen(name);
    const DWORD wideRoom = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (wideRoom == 0) return false;
    std::vector<wchar_t> wide(wideRoom + 1);
    const DWORD wideLength = ::GetEnvironmentVariableW(wideName.c_str(), wide.data(), wideRoom + 1);
    std::vector<std::uint8_t> ansiName;
    const bool nameFits = toCodePage(CP_ACP, wideName.data(), static_cast<int>(wideName.size()), &ansiName);
    ansiName.push_back(0);
    const char* narrowName = reinterpret_cast<const char*>(ansiName.data());
    const DWORD ansiRoom = nameFits ? ::GetEnvironmentVariableA(narrowName, nullptr, 0) : 0;
    std::vector<char> ansi(ansiRoom + 1);
    const DWORD ansiLength = ansiRoom == 0 ? 0 : ::GetEnvironmentVariableA(narrowName, ansi.data(), ansiRoom + 1);
    std::vector<std::uint8_t> exact;
    exact.reserve(4 * static_cast<std::size_t>(wideLength) + 1);
    const bool fits = wideLength <= wideRoom && ansiLength <= ansiRoom &&
                      toCodePage(CP_ACP, wide.data(), static_cast<int>(wideLength), &exact) &&
                      exact.size() == ansiLength && std::memcmp(exact.data(), ansi.data(), ansiLength) == 0;
    std::size_t lost = 0;
    if (!fits && nameFits && wideLength <= wideRoom) lost = firstLost(CP_ACP, wide.data(), wideLength);
    if (fits) bytes.assign(exact.begin(), exact.end());
    orvik::secureWipe(wide.data(), wide.size() * sizeof(wchar_t));
    orvik::secureWipe(ansi.data(), ansi.size());
    if (!exact.empty()) orvik::secureWipe(exact.data(), exact.size());
    if (!nameFits) throw UsageError(where + ": its name is not in the ANSI code page, where the hosts look it up");
    if (!fits) {
        throw UsageError(where + (lost != 0 && lost <= wideLength ? ", character " + std::to_string(lost) : "") +
                         ": not in the ANSI code page (" + std::to_string(::GetACP()) +
                         "), so the hosts reading the variable get a look-alike or '?' in its place, another key; "
                         "set it to characters the code page has, or give the key with --key-file");
    }
    return true;
}

}  // namespace orvikcli
