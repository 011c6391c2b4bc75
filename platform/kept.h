// What a board keeps through a power cut, as the seam and its backends
// pass it.
#pragma once

// What the safe keeps through a power cut: the registered code (0: none) and
// whether a penalty began that was not served to its end (nonzero).
struct platform_kept {
    int code = 0;
    int penalty_unserved = 0;
};
