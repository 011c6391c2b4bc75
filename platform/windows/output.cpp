#include "platform/windows/output.h"

#include <windows.h>

#include <cstring>

#include "platform/text/output_block.h"
#include "platform/windows/backend.h"

namespace {

// Longer writes go to the console in pieces cut between characters.
constexpr std::size_t wide_capacity = 1024;
// Wider than any text the panel measures.
constexpr int widest_measured = 32;

HANDLE out = INVALID_HANDLE_VALUE;
bool console = false;
bool buffered = false;
output_block block;

// A write that fails (a closed standard output) loses the text but not the
// safe, which goes on working for whoever still watches the lamp.
void write_bytes(const char* bytes, std::size_t length) {
    while (length > 0) {
        DWORD n = 0;
        if (!WriteFile(out, bytes, static_cast<DWORD>(length), &n, nullptr) || n == 0) return;
        bytes += n;
        length -= n;
    }
}

// The bytes of the UTF-8 text that end on a character's boundary, at most
// limit of them.
std::size_t whole_characters(const char* utf8, std::size_t length, std::size_t limit) {
    if (length <= limit) return length;
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0u) == 0x80u) --n;
    return n;
}

// The console draws UTF-16 whatever its code page, so the texts show as they
// are on any console.
void write_console_to(HANDLE console_handle, const char* utf8, std::size_t length) {
    wchar_t wide[wide_capacity];
    while (length > 0) {
        const std::size_t piece = whole_characters(utf8, length, wide_capacity);
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(piece), wide,
                                              static_cast<int>(wide_capacity));
        if (units <= 0) return;
        DWORD written = 0;
        WriteConsoleW(console_handle, wide, static_cast<DWORD>(units), &written, nullptr);
        utf8 += piece;
        length -= piece;
    }
}

void write_console(const char* utf8, std::size_t length) { write_console_to(out, utf8, length); }

void write_out(const char* bytes, std::size_t length) {
    if (console) {
        write_console(bytes, length);
    } else if (buffered) {
        output_block_append(block, bytes, length, write_bytes);
    } else {
        write_bytes(bytes, length);
    }
}

}  // namespace

bool output_choose() {
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    console = out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode) != 0;
    return console;
}

void output_start() { buffered = !console; }

bool output_is_console() { return console; }

// A line ends in CR LF on Windows, in a file as on a console, where a bare
// line feed may leave the cursor in its column (DISABLE_NEWLINE_AUTO_RETURN).
// Neither encoding has a line feed byte inside a character.
void windows_write(const char* bytes, std::size_t length) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] != '\n') continue;
        write_out(bytes + start, i - start);
        write_out("\r\n", 2);
        start = i + 1;
    }
    write_out(bytes + start, length - start);
}

// A console takes the program's words as UTF-16, each line ended as the
// panel's are.
bool output_words_to_console(int stream, const char* utf8, std::size_t length) {
    const HANDLE handle = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetConsoleMode(handle, &mode) == 0) return false;
    std::fflush(stream == 2 ? stderr : stdout);
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (utf8[i] != '\n') continue;
        write_console_to(handle, utf8 + start, i - start);
        write_console_to(handle, "\r\n", 2);
        start = i + 1;
    }
    write_console_to(handle, utf8 + start, length - start);
    return true;
}

int output_console_columns_of(const char* utf8) {
    write_console("\r", 1);
    write_console(utf8, std::strlen(utf8));
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool known = GetConsoleScreenBufferInfo(out, &info) != 0;
    const int columns = known ? info.dwCursorPosition.X : 0;
    char blank[widest_measured + 3] = "\r";
    for (int i = 1; i <= columns && i <= widest_measured; ++i) blank[i] = ' ';
    const std::size_t end = std::strlen(blank);
    blank[end] = '\r';
    write_console(blank, end + 1);
    return columns > 0 && columns <= widest_measured ? columns : 0;
}
