#include "platform/cortex_m/flash_log.h"

namespace {

// Whether the log spares the erases it can (SAFE_FLASH_LOG_SPARES_ERASES, for
// a chip whose erase stalls the processor long enough to hold back what the
// safe shows: the nRF52833's 85 ms): a page that reads erased is not erased
// again, and the page that held a cleared code is zeroed, not erased. The
// v1's flash budget has no room for the code.
#if defined(SAFE_FLASH_LOG_SPARES_ERASES)
constexpr bool spare_erases = true;
#else
constexpr bool spare_erases = false;
#endif

constexpr std::uint32_t erased = 0xFFFF'FFFF;
constexpr std::uint32_t word_bytes = 4;
// Each header and each record: a word, then its complement.
constexpr std::uint32_t slot_bytes = 2 * word_bytes;

// A record: the code (0-999 from the safe; 16 bits here) and the penalty's
// flag under a tag, so that no record is 0 (whose complement is an erased
// word) nor erased, and a header is never read as one.
constexpr std::uint32_t record_tag = 0x5A00'0000;
constexpr std::uint32_t record_tag_mask = 0xFF00'0000;
constexpr std::uint32_t code_mask = 0xFFFF;
constexpr unsigned penalty_shift = 16;
constexpr std::uint32_t penalty_bit = 1u << penalty_shift;

std::uint32_t encode(platform_kept state) {
    return record_tag | (static_cast<std::uint32_t>(state.code) & code_mask) |
           (state.penalty_unserved != 0 ? penalty_bit : 0);
}

platform_kept decode(std::uint32_t word) {
    return {.code = static_cast<int>(word & code_mask),
            .penalty_unserved = static_cast<int>(word >> penalty_shift & 1)};
}

bool is_pair(std::uint32_t word, std::uint32_t check) { return word != erased && check == ~word; }

// A page's generation, or 0 when its header is not whole: generations count
// from 1, and a header of 0 would read whole with only its first word written.
std::uint32_t generation(const flash_log& log, std::uint32_t page) {
    const std::uint32_t word = log.read(page);
    return is_pair(word, log.read(page + word_bytes)) && word != 0 ? word : 0;
}

// The page in use (-1: none) is the one of the later generation; what it says
// is its last whole record (a page in use has one), and the next record goes
// after its last written one (page_bytes past its start when it is full).
struct log_reading {
    int in_use;
    std::uint32_t generation;
    platform_kept state;
    std::uint32_t next;
};

log_reading read_log(const flash_log& log) {
    log_reading reading{-1, 0, {}, 0};
    for (int i = 0; i < flash_log_pages; ++i) {
        const std::uint32_t page_generation = generation(log, log.pages[i]);
        if (page_generation > reading.generation) reading = {i, page_generation, {}, 0};
    }
    if (reading.in_use < 0) return reading;
    const std::uint32_t page = log.pages[reading.in_use];
    for (reading.next = page + slot_bytes; reading.next < page + log.page_bytes; reading.next += slot_bytes) {
        const std::uint32_t word = log.read(reading.next);
        if (word == erased) break;
        if (is_pair(word, log.read(reading.next + word_bytes)) && (word & record_tag_mask) == record_tag)
            reading.state = decode(word);
    }
    return reading;
}

// Whether any word of the page is written (not erased); with zero, also
// zeros each, its header's first.
//
// A page that reads erased already (a new chip's, or one the HEX image holds
// erased) need not be erased again. The page that held a cleared code, once
// zeroed, is out of use at once and holds nothing of what it held; its few
// words take far less time than an erase, and each is written at most twice
// between erases, as the flash allows.
bool written_words(const flash_log& log, std::uint32_t page, bool zero) {
    bool written = false;
    for (std::uint32_t at = page; at < page + log.page_bytes; at += word_bytes) {
        const std::uint32_t word = log.read(at);
        if (word == erased) continue;
        written = true;
        if (zero) log.write(at, 0);
    }
    return written;
}

void write_pair(const flash_log& log, std::uint32_t address, std::uint32_t word) {
    log.write(address, word);
    log.write(address + word_bytes, ~word);
}

}  // namespace

platform_kept flash_log_read(const flash_log& log) { return read_log(log).state; }

// A change is appended to the page in use while it has room. Else the other
// page, erased (if it is not already), takes it as its first record, then its
// header, which puts it in use. A cleared code takes the other page too, and
// the page that held the code is erased (or zeroed) once the other is in
// use.
void flash_log_keep(const flash_log& log, platform_kept state) {
    const log_reading now = read_log(log);
    if (now.state.code == state.code && now.state.penalty_unserved == state.penalty_unserved) return;
    const bool clearing = state.code == 0 && state.penalty_unserved == 0;
    if (now.in_use >= 0 && !clearing && now.next < log.pages[now.in_use] + log.page_bytes) {
        write_pair(log, now.next, encode(state));
        return;
    }
    const std::uint32_t other = log.pages[now.in_use == 0 ? 1 : 0];
    if (!spare_erases || written_words(log, other, false)) log.erase(other);
    write_pair(log, other + slot_bytes, encode(state));
    write_pair(log, other, now.generation + 1);
    // Nothing but a code kept is ever cleared: a page is in use.
    if (clearing && spare_erases) written_words(log, log.pages[now.in_use], true);
    if (clearing && !spare_erases) log.erase(log.pages[now.in_use]);
}
