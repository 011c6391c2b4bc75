// The monotonic clock the platform times everything by.
#pragma once

#include <cstdint>

std::int64_t monotonic_ns();
