// SPDX-License-Identifier: MIT
#include "text_windows.h"

#include <climits>
#include <vector>

namespace orvikcli {

namespace {

UINT chosenCodePage = 0;  // 0 until chosen: the ANSI code page

// Bytes of a character that the last write cut off, waiting for the rest.
std::string consoleCarry;

// How many bytes at the end of `bytes` start a character that is not yet
// complete: a UTF-8 sequence short of its continuation bytes, or a lead
// byte of a double-byte code page without its trail byte.
std::size_t incompleteTail(UINT codePage, const char* bytes, std::size_t length) {
    if (codePage == CP_UTF8) {
        for (std::size_t back = 1; back <= 3 && back <= length; ++back) {
            const unsigned char c = static_cast<unsigned char>(bytes[length - back]);
            if ((c & 0xc0) == 0x80) continue;  // a continuation byte: look further back
            const std::size_t needed = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
            return needed > back ? back : 0;
        }
        return 0;
    }
    CPINFO info;
    if (!::GetCPInfo(codePage, &info) || info.MaxCharSize != 2) return 0;
    // Lead and trail bytes overlap in value, so the pairs are found from the
    // start: only the last byte can be a lead byte left alone.
    std::size_t n = 0;
    while (n < length) {
        if (::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[n]))) {
            if (n + 1 == length) return 1;
            n += 2;
        } else {
            n += 1;
        }
    }
    return 0;
}

bool writeWide(HANDLE console, const wchar_t* text, std::size_t length) {
    while (length > 0) {
        const DWORD piece = length > 16384 ? 16384 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!::WriteConsoleW(console, text, piece, &written, nullptr) || written == 0) return false;
        text += written;
        length -= written;
    }
    return true;
}

bool convertAndWrite(HANDLE console, const char* bytes, std::size_t length) {
    if (length == 0) return true;
    const UINT codePage = hostCodePage();
    const int count = static_cast<int>(length);
    const int wide = ::MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
    if (wide <= 0) return false;
    std::vector<wchar_t> text(static_cast<std::size_t>(wide));
    ::MultiByteToWideChar(codePage, 0, bytes, count, text.data(), wide);
    return writeWide(console, text.data(), text.size());
}

}  // namespace

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int count = static_cast<int>(utf8.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), count, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), count, &text[0], wide);
    return text;
}

std::string narrow(const wchar_t* utf16, std::size_t length) {
    if (length == 0) return std::string();
    const int count = static_cast<int>(length);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, utf16, count, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, utf16, count, &text[0], bytes, nullptr, nullptr);
    return text;
}

UINT hostCodePage() { return chosenCodePage != 0 ? chosenCodePage : ::GetACP(); }

void chooseHostCodePage(UINT codePage) { chosenCodePage = codePage; }

bool isConsole(HANDLE handle) {
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

bool writeConsoleText(HANDLE console, const char* bytes, std::size_t length) {
    std::string joined;
    if (!consoleCarry.empty()) {
        joined = consoleCarry;
        joined.append(bytes, length);
        consoleCarry.clear();
        bytes = joined.data();
        length = joined.size();
    }
    // Pieces stay well inside an int, whatever one write brings.
    constexpr std::size_t kPiece = 1 << 20;
    while (length > kPiece) {
        const std::size_t cut = kPiece - incompleteTail(hostCodePage(), bytes, kPiece);
        if (!convertAndWrite(console, bytes, cut)) return false;
        bytes += cut;
        length -= cut;
    }
    const std::size_t tail = incompleteTail(hostCodePage(), bytes, length);
    consoleCarry.assign(bytes + length - tail, tail);
    return convertAndWrite(console, bytes, length - tail);
}

bool flushConsoleText(HANDLE console) {
    const std::string rest = consoleCarry;
    consoleCarry.clear();
    return convertAndWrite(console, rest.data(), rest.size());
}

}  // namespace orvikcli
