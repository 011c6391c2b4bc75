// ppoll, where the C library has it (Linux, FreeBSD, OpenBSD); pselect elsewhere
// (macOS), which takes the signal mask as atomically but cannot tell a
// hang-up from input: the read that follows finds it. CMake looks for ppoll
// and defines SAFE_HAVE_PPOLL.

#include "platform/posix/input_wait.h"

#include <sys/select.h>

int input_wait(struct pollfd& p, const struct timespec* timeout, const sigset_t& open_mask) {
#ifdef SAFE_HAVE_PPOLL
    return ppoll(&p, 1, timeout, &open_mask);
#else
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(p.fd, &readable);
    const int ready = pselect(p.fd + 1, &readable, nullptr, nullptr, timeout, &open_mask);
    p.revents = ready > 0 ? POLLIN : 0;
    return ready;
#endif
}
