// What a board keeps through a power cut, as a log in two pages of its own
// flash: pure code over a small driver, tested on the host with a flash that
// can lose its power after any word.
//
// Flash only clears bits, and only a whole page's erase sets them again, which
// wears it out (the nRF51's pages take some 20,000). So each change is a
// record appended to the page in use, and a page is erased only when the
// other one is full. A page is in use from the moment its header (a
// generation, then its complement) is written whole, which is done last,
// after the first record of the page: until then the other page still holds
// the state before. Each record is a word and its complement, written in that
// order: a cut between the two leaves a record that reads as none.
//
// A power cut after any word written, or in the middle of an erase (which
// leaves that page with any mix of erased and old words), so leaves the state
// before the change or the one after it, and never one nobody kept. A page of
// zeros (what QEMU shows where no image was loaded) or an erased one has no
// header: a flash with neither page in use keeps nothing.
#pragma once

#include <cstdint>

#include "platform/kept.h"

inline constexpr int flash_log_pages = 2;

// Addresses are the flash's bytes; words are 4 of them, aligned.
struct flash_log {
    std::uint32_t (*read)(std::uint32_t address);
    // Clears in the word at address the bits that are clear in word.
    void (*write)(std::uint32_t address, std::uint32_t word);
    // Sets every bit of the page that starts at address.
    void (*erase)(std::uint32_t page_address);
    std::uint32_t pages[flash_log_pages];
    std::uint32_t page_bytes;
};

// The state the last whole change kept; {} when none was.
platform_kept flash_log_read(const flash_log& log);

// Keeps state, so that a power cut from now on leaves this state or the one
// before. A code cleared (0, no penalty) also erases (or, sparing erases,
// zeros) the page that held the old code, once the cleared state is kept in
// the other.
void flash_log_keep(const flash_log& log, platform_kept state);
