// The board this firmware is built for, chosen by the build (SAFE_MICROBIT_V2
// for the micro:bit v2).
#pragma once

#include "platform/microbit/pins.h"

#if defined(SAFE_MICROBIT_V2)
inline constexpr const board_pins& the_board = microbit_v2;
#else
inline constexpr const board_pins& the_board = microbit_v1;
#endif
