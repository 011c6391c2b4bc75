// What the board keeps through a power cut (the code, an unserved penalty):
// a log in the two flash pages the linker script leaves free at the top of
// the image's flash (platform/cortex_m/flash_log.h), which the HEX holds
// erased, so that flashing it makes a board fresh.
#pragma once

#include "platform/kept.h"

platform_kept board_kept_state();
void board_keep(platform_kept state);
