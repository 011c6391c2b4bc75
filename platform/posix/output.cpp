#include "platform/posix/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/output_block.h"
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

}  // namespace

void output_start() { unbuffered = isatty(STDOUT_FILENO) != 0; }

// Line feeds go out as they are: a terminal's driver turns them into CR LF.
void posix_write(const char* bytes, std::size_t length) {
    if (length > 0 && length <= status_capacity && bytes[length - 1] == '\r') {
        std::memcpy(status, bytes, length);
        status_length = length;
    }
    if (unbuffered) {
        write_all(bytes, length);
        return;
    }
    output_block_append(block, bytes, length, write_all);
}

void output_redraw_status() {
    if (unbuffered) write_all(status, status_length);
}
