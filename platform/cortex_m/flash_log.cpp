#include "platform/cortex_m/flash_log.h"

namespace {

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
constexpr std::uint32_t penalty_bit = 1u << 16;

std::uint32_t encode(platform_kept state) {
    return record_tag | (static_cast<std::uint32_t>(state.code) & code_mask) |
           (state.penalty_unserved != 0 ? penalty_bit : 0);
}

platform_kept decode(std::uint32_t word) {
    return {.code = static_cast<int>(word & code_mask), .penalty_unserved = (word & penalty_bit) != 0 ? 1 : 0};
}

bool is_pair(std::uint32_t word, std::uint32_t check) { return word != erased && check == ~word; }

// A page's generation, or 0 when its header is not whole: generations count
// from 1, and a header of 0 would read whole with only its first word written.
std::uint32_t generation(const flash_log& log, std::uint32_t page) {
    const std::uint32_t word = log.read(page);
    return is_pair(word, log.read(page + word_bytes)) && word != 0 ? word : 0;
}

// Which page is in use, or -1 for none.
int page_in_use(const flash_log& log) {
    const std::uint32_t first = generation(log, log.pages[0]);
    const std::uint32_t second = generation(log, log.pages[1]);
    if (first == 0 && second == 0) return -1;
    return second > first ? 1 : 0;
}

// What the page in use says: its last whole record (a page in use has one),
// and where the next goes (page_bytes past its start when it is full).
struct page_reading {
    platform_kept state;
    std::uint32_t next;
};

page_reading read_page(const flash_log& log, std::uint32_t page) {
    page_reading reading{{}, page + slot_bytes};
    for (; reading.next < page + log.page_bytes; reading.next += slot_bytes) {
        const std::uint32_t word = log.read(reading.next);
        if (word == erased) break;
        if (is_pair(word, log.read(reading.next + word_bytes)) && (word & record_tag_mask) == record_tag)
            reading.state = decode(word);
    }
    return reading;
}

void write_pair(const flash_log& log, std::uint32_t address, std::uint32_t word) {
    log.write(address, word);
    log.write(address + word_bytes, ~word);
}

// The other page, erased, takes the state as its first record, then its
// header, which puts it in use.
void start_page(const flash_log& log, std::uint32_t page, std::uint32_t generation_now, platform_kept state) {
    log.erase(page);
    write_pair(log, page + slot_bytes, encode(state));
    write_pair(log, page, generation_now + 1);
}

}  // namespace

platform_kept flash_log_read(const flash_log& log) {
    const int in_use = page_in_use(log);
    if (in_use < 0) return {};
    return read_page(log, log.pages[in_use]).state;
}

void flash_log_keep(const flash_log& log, platform_kept state) {
    const int in_use = page_in_use(log);
    const bool clearing = state.code == 0 && state.penalty_unserved == 0;
    if (in_use < 0) {
        if (!clearing) start_page(log, log.pages[0], 0, state);
        return;
    }
    const std::uint32_t page = log.pages[in_use];
    const std::uint32_t other = log.pages[1 - in_use];
    const page_reading reading = read_page(log, page);
    if (reading.state.code == state.code && reading.state.penalty_unserved == state.penalty_unserved)
        return;
    if (clearing) {
        // The old code leaves the flash with the page that held it.
        start_page(log, other, generation(log, page), state);
        log.erase(page);
    } else if (reading.next < page + log.page_bytes) {
        write_pair(log, reading.next, encode(state));
    } else {
        start_page(log, other, generation(log, page), state);
    }
}
