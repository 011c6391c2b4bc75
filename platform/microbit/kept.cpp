#include "platform/microbit/kept.h"

#include <cstdint>

#include "platform/cortex_m/flash_log.h"
#include "platform/microbit/board.h"
#include "platform/microbit/hardware.h"
#include "platform/microbit/outputs.h"

// From the linker script: the flash the log may take.
extern "C" std::uint32_t kept_pages[];

namespace {

#if defined(SAFE_MICROBIT_V2)
constexpr std::uint32_t page_bytes = 4096;  // nRF52833
#else
constexpr std::uint32_t page_bytes = 1024;  // nRF51822
#endif

flash_log board_log() {
    const auto first = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(kept_pages));
    return {.read = hw_flash_read,
            .write = hw_flash_write,
            .erase = hw_flash_erase_page,
            .pages = {first, first + page_bytes},
            .page_bytes = page_bytes};
}

}  // namespace

platform_kept board_kept_state() { return flash_log_read(board_log()); }

void board_keep(platform_kept state) { flash_log_keep(board_log(), state); }

namespace {

// Before memory is laid out, from flash and the stack (the outputs' one
// variable, set here, is laid out afresh after): a safe with a code kept is
// closed from its first instructions, so that no reset, however short, lets
// the lock's solenoid go. The backend's start sets the outputs the same way
// again.
void close_the_lock_if_kept() {
    if (board_kept_state().code != 0) outputs_start(the_board, 1);
}

}  // namespace

__attribute__((section(".first_instructions"), used)) constinit void (*const close_at_reset)() =
    close_the_lock_if_kept;
