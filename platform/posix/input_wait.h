#pragma once

#include <poll.h>
#include <signal.h>
#include <time.h>

// Waits until p.fd has input or hangs up, the timeout passes (nullptr: no
// limit) or a signal arrives that open_mask lets in. open_mask is the signal
// mask only while the wait lasts, set and restored with the wait itself, so a
// signal held until the call cannot slip in just before the wait and go
// unnoticed. Answers as ppoll does for one descriptor: 1 with p.revents set,
// 0 when the time ran out, -1 with errno (EINTR for a signal).
int input_wait(struct pollfd& p, const struct timespec* timeout, const sigset_t& open_mask);
