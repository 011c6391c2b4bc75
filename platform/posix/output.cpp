#include "platform/posix/output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/output_block.h"
#include "platform/text/text_encoding.h"
#include "platform/posix/backend.h"

namespace {

constexpr std::size_t status_capacity = 128;

bool unbuffered = true;
output_block block;

// The status line is the one write that ends in a carriage return, leaving
// the cursor where the next one starts.
char status[status_capacity];
std::size_t status_length = 0;

// A write that fails (a closed standard output) loses the text but not the
// safe, which goes on working for whoever still watches the lamp.
void write_all(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Columns the status line takes on the terminal, its carriage return left out.
int status_columns(const char* line, std::size_t length) {
    const text_form form = posix_output_text_form();
    if (form.encoding == output_encoding::cp932) return static_cast<int>(length - 1);
    char text[status_capacity];
    std::memcpy(text, line, length - 1);
    text[length - 1] = '\0';
    return text_columns(form, text);
}

std::size_t spaces_from(const char* bytes, std::size_t from, std::size_t length) {
    std::size_t n = 0;
    while (from + n < length && bytes[from + n] == ' ') ++n;
    return n;
}

// On a terminal narrower than the status line every rewrite would wrap onto a
// row of its own and scroll. There the line gives up its leading spaces, then
// spaces of the gap between the lamp and the lock, down to one; the gap is as
// wide as the leading spaces were, so every state of the panel loses the same
// spaces and each rewrite still covers the last exactly, on one row. Spaces
// are one byte in both encodings and inside no character. Below that (nine
// columns, in either language) the line wraps as before.
void write_status() {
    winsize size{};
    const int width = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    int excess = width > 0 && status_length > 0 ? status_columns(status, status_length) - width : 0;
    if (excess <= 0) {
        write_all(status, status_length);
        return;
    }
    char fitted[status_capacity];
    const std::size_t leading = spaces_from(status, 0, status_length);
    const std::size_t from_front = excess < static_cast<int>(leading) ? static_cast<std::size_t>(excess) : leading;
    excess -= static_cast<int>(from_front);
    std::size_t gap_at = leading;
    while (gap_at < status_length && status[gap_at] != ' ') ++gap_at;
    const std::size_t most_from_gap = leading > 0 ? leading - 1 : 0;
    const std::size_t from_gap =
        excess < static_cast<int>(most_from_gap) ? static_cast<std::size_t>(excess) : most_from_gap;
    std::size_t length = 0;
    for (std::size_t i = from_front; i < status_length; ++i)
        if (i < gap_at || i >= gap_at + from_gap) fitted[length++] = status[i];
    write_all(fitted, length);
}

}  // namespace

void output_start() { unbuffered = isatty(STDOUT_FILENO) != 0; }

// Line feeds go out as they are: a terminal's driver turns them into CR LF.
void posix_write(const char* bytes, std::size_t length) {
    if (length > 0 && length <= status_capacity && bytes[length - 1] == '\r') {
        std::memcpy(status, bytes, length);
        status_length = length;
        if (unbuffered) {
            write_status();
            return;
        }
    }
    if (unbuffered) {
        write_all(bytes, length);
        return;
    }
    output_block_append(block, bytes, length, write_all);
}

void output_redraw_status() {
    if (unbuffered) write_status();
}
