// SPDX-License-Identifier: MIT
// Text in the forms Windows gives and takes it.  The tool works in UTF-8
// inside (file names, messages); the system's wide calls take UTF-16; the
// hosts' data is in a code page of its own (useHostCodePage()).
#ifndef ORVIKCRYPTO_CLI_TEXT_WINDOWS_H
#define ORVIKCRYPTO_CLI_TEXT_WINDOWS_H

#include <windows.h>

#include <cstddef>
#include <string>

namespace orvikcli {

// UTF-8 to UTF-16 and back; what cannot be converted becomes U+FFFD.
std::wstring widen(const std::string& utf8);
std::string narrow(const wchar_t* utf16, std::size_t length);

// The code page chosen by useHostCodePage() (terminal.h), the system's
// ANSI code page until then.
UINT hostCodePage();
void chooseHostCodePage(UINT codePage);  // 0: the ANSI code page

// Whether `handle` is a console screen buffer (not a file, pipe or NUL).
bool isConsole(HANDLE handle);

// Writes bytes in the host code page to a console as the characters they
// stand for.  A character cut at the end of one call is completed by the
// next; flushConsoleText() writes what is left at the end.  Returns false
// with GetLastError() set when the console refuses.
bool writeConsoleText(HANDLE console, const char* bytes, std::size_t length);
bool flushConsoleText(HANDLE console);

}  // namespace orvikcli

#endif  // ORVIKCRYPTO_CLI_TEXT_WINDOWS_H
