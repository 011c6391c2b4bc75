// The button, read from the terminal's byte stream.
//
// A terminal sends a byte when a key goes down (and again on every autorepeat)
// but nothing when it comes up, so each space byte counts as the button pressed
// and released at once. Any number of them read by one query are one press
// "since the previous query", just as two taps between two polls of a real key
// would be. Everything else typed is read and dropped, which also keeps it from
// piling up in the terminal.

#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/terminal.h"

namespace {

constexpr unsigned char button_byte = ' ';
constexpr int read_chunk = 64;

}  // namespace

int platform_button_query() {
    int pressed = 0;
    unsigned char bytes[read_chunk];
    for (;;) {
        const ssize_t n = read(terminal_fd(), bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // nothing waiting (EAGAIN), or the terminal is gone
        for (ssize_t i = 0; i < n; ++i)
            if (bytes[i] == button_byte) pressed = 1;
        if (n < static_cast<ssize_t>(sizeof bytes)) break;
    }
    return pressed;
}
