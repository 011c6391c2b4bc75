// The board's log of what it keeps, over a fake flash that behaves as flash
// does (a write only clears bits, an erase sets a page's) and that can lose
// its power after any word written or in the middle of any erase: at every
// such cut the next start must read the state before the change or the one
// after it, and the log must go on working from there.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cortex_m/flash_log.h"

namespace {

// Small pages, so that a few dozen changes fill each several times.
constexpr std::uint32_t page_bytes = 64;
constexpr std::uint32_t page_words = page_bytes / 4;
constexpr std::uint32_t base = 0x3E000;

// What an erase cut short leaves of a page: which of its words are erased
// already (the others keep what they held).
enum class erase_cut { leading_half, trailing_half, every_other_word };
constexpr erase_cut erase_cuts[] = {erase_cut::leading_half, erase_cut::trailing_half,
                                    erase_cut::every_other_word};

struct power_cut {};

std::vector<std::uint32_t> flash;
// Steps left before the power goes: each word written is one, each erase is
// one per way of cutting it short and one more to finish it. Negative: no cut.
long steps_left = -1;
long steps_taken = 0;
int erases = 0;
// Writes to each word since its page's last erase: the nRF52833 allows two.
std::vector<int> writes;
constexpr int writes_per_erase = 2;

std::uint32_t& word_at(std::uint32_t address) {
    EXPECT_EQ(address % 4, 0u);
    EXPECT_GE(address, base);
    EXPECT_LT(address, base + 2 * page_bytes);
    return flash.at((address - base) / 4);
}

void step() {
    ++steps_taken;
    if (steps_left == 0) throw power_cut{};
    if (steps_left > 0) --steps_left;
}

std::uint32_t fake_read(std::uint32_t address) { return word_at(address); }

void fake_write(std::uint32_t address, std::uint32_t word) {
    word_at(address) &= word;
    EXPECT_LE(++writes.at((address - base) / 4), writes_per_erase) << "word 0x" << std::hex << address;
    step();
}

void fake_erase(std::uint32_t page) {
    EXPECT_EQ((page - base) % page_bytes, 0u);
    const std::uint32_t first = (page - base) / 4;
    for (const erase_cut cut : erase_cuts) {
        if (steps_left == 0) {
            for (std::uint32_t i = 0; i < page_words; ++i) {
                const bool done = cut == erase_cut::leading_half      ? i < page_words / 2
                                  : cut == erase_cut::trailing_half ? i >= page_words / 2
                                                                    : i % 2 == 0;
                if (done) {
                    flash[first + i] = 0xFFFF'FFFF;
                    writes[first + i] = 0;
                }
            }
        }
        step();
    }
    for (std::uint32_t i = 0; i < page_words; ++i) {
        flash[first + i] = 0xFFFF'FFFF;
        writes[first + i] = 0;
    }
    ++erases;
}

constexpr flash_log log_over_fake = {
    .read = fake_read,
    .write = fake_write,
    .erase = fake_erase,
    .pages = {base, base + page_bytes},
    .page_bytes = page_bytes,
};

bool same(platform_kept a, platform_kept b) {
    return a.code == b.code && a.penalty_unserved == b.penalty_unserved;
}

std::string show(platform_kept state) {
    const std::string code = std::to_string(state.code);
    const std::string penalty_unserved = std::to_string(state.penalty_unserved);
    return "{" + code + ", " + penalty_unserved + "}";
}

void start_flash(std::uint32_t fill) {
    flash.assign(2 * page_words, fill);
    writes.assign(2 * page_words, 0);
    steps_left = -1;
    steps_taken = 0;
    erases = 0;
}

// Keeps state with the power cut after steps steps; true when it was cut.
bool keep_cut_after(platform_kept state, long steps) {
    steps_left = steps;
    try {
        flash_log_keep(log_over_fake, state);
    } catch (const power_cut&) {
        steps_left = -1;
        return true;
    }
    steps_left = -1;
    return false;
}

// The changes a safe makes, from a fresh flash: a sequence long enough to
// fill each page several times.
struct keep_case {
    const char* name;
    std::vector<platform_kept> states;
};

void PrintTo(const keep_case& c, std::ostream* out) { *out << c.name; }

std::vector<platform_kept> registrations(int count) {
    std::vector<platform_kept> states;
    for (int i = 1; i <= count; ++i) states.push_back({.code = (i * 37) % 1000, .penalty_unserved = 0});
    return states;
}

std::vector<platform_kept> wrong_codes(int code, int count) {
    std::vector<platform_kept> states{{.code = code, .penalty_unserved = 0}};
    for (int i = 0; i < count; ++i) {
        states.push_back({.code = code, .penalty_unserved = 1});
        states.push_back({.code = code, .penalty_unserved = 0});
    }
    return states;
}

std::vector<platform_kept> codes_cleared(int count) {
    std::vector<platform_kept> states;
    for (int i = 1; i <= count; ++i) {
        states.push_back({.code = i, .penalty_unserved = 0});
        if (i % 3 == 0) states.push_back({.code = i, .penalty_unserved = 1});
        states.push_back({.code = 0, .penalty_unserved = 0});
    }
    return states;
}

std::vector<platform_kept> the_same_again(int count) {
    std::vector<platform_kept> states;
    for (int i = 0; i < count; ++i) states.push_back({.code = 999, .penalty_unserved = i / 5 % 2});
    return states;
}

class flash_log_cuts : public testing::TestWithParam<keep_case> {};

// Every cut of every change, on a flash fresh as QEMU leaves it (zeros) and as
// an erased chip is (ones); after each cut the rest of the sequence is kept
// on the flash the cut left and must read back change by change.
TEST_P(flash_log_cuts, leave_the_state_before_or_after_and_the_log_going_on) {
    const std::vector<platform_kept>& states = GetParam().states;
    for (const std::uint32_t fresh : {0u, 0xFFFF'FFFFu}) {
        start_flash(fresh);
        platform_kept before{};
        for (std::size_t change = 0; change < states.size(); ++change) {
            const platform_kept after = states[change];
            const std::vector<std::uint32_t> flash_before = flash;
            const std::vector<int> writes_before = writes;
            for (long cut = 0;; ++cut) {
                flash = flash_before;
                writes = writes_before;
                if (!keep_cut_after(after, cut)) break;
                const platform_kept read = flash_log_read(log_over_fake);
                ASSERT_TRUE(same(read, before) || same(read, after))
                    << "change " << change << " to " << show(after) << " cut after " << cut
                    << " steps reads " << show(read) << ", not " << show(before);
                // The next start's state is what the safe goes on from.
                platform_kept now = read;
                for (std::size_t next = change; next < states.size(); ++next) {
                    flash_log_keep(log_over_fake, states[next]);
                    now = states[next];
                    ASSERT_TRUE(same(flash_log_read(log_over_fake), now))
                        << "after a cut in change " << change << " at step " << cut << ", change "
                        << next << " reads " << show(flash_log_read(log_over_fake));
                }
            }
            flash = flash_before;
            writes = writes_before;
            flash_log_keep(log_over_fake, after);
            ASSERT_TRUE(same(flash_log_read(log_over_fake), after)) << "change " << change;
            before = after;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    sequences, flash_log_cuts,
    testing::Values(keep_case{"registrations", registrations(40)},
                    keep_case{"wrong_codes_and_their_penalties", wrong_codes(703, 20)},
                    keep_case{"codes_cleared_with_0", codes_cleared(12)},
                    keep_case{"a_state_kept_again", the_same_again(30)}),
    [](const testing::TestParamInfo<keep_case>& info) { return std::string(info.param.name); });

// Neither a page of zeros (QEMU's flash where no image was loaded) nor an
// erased one holds a code.
TEST(flash_log, fresh_flash_keeps_nothing) {
    for (const std::uint32_t fresh : {0u, 0xFFFF'FFFFu}) {
        start_flash(fresh);
        EXPECT_TRUE(same(flash_log_read(log_over_fake), {})) << std::hex << fresh;
    }
}

// Pages are erased when full, not for each change: 1 in every
// (records a page holds) changes, give or take one.
TEST(flash_log, erases_a_page_only_when_the_other_is_full) {
    start_flash(0xFFFF'FFFF);
    const std::vector<platform_kept> states = registrations(200);
    for (const platform_kept state : states) flash_log_keep(log_over_fake, state);
    constexpr int records_a_page = page_words / 2 - 1;
    EXPECT_LE(erases, static_cast<int>(states.size()) / records_a_page + 1);
    EXPECT_GE(erases, static_cast<int>(states.size()) / records_a_page - 1);
}

#if defined(SAFE_FLASH_LOG_SPARES_ERASES)
// Built so (the v2's log), a page already erased is written as it is: on a
// new chip the first change erases nothing; the page it leaves, which holds
// records, is erased when the log comes back to it.
TEST(flash_log, erases_no_page_that_reads_erased) {
    start_flash(0xFFFF'FFFF);
    flash_log_keep(log_over_fake, {.code = 5, .penalty_unserved = 0});
    EXPECT_EQ(erases, 0);
    constexpr int records_a_page = page_words / 2 - 1;
    for (int i = 1; i <= records_a_page; ++i) flash_log_keep(log_over_fake, {.code = 5 + i, .penalty_unserved = 0});
    EXPECT_EQ(erases, 0) << "the second page, erased, took the change that filled the first";
    for (int i = 1; i <= records_a_page; ++i) flash_log_keep(log_over_fake, {.code = 100 + i, .penalty_unserved = 0});
    EXPECT_EQ(erases, 1);
    EXPECT_TRUE(same(flash_log_read(log_over_fake), {.code = 100 + records_a_page, .penalty_unserved = 0}));
}
#endif

// Clearing the code erases it: no word of the flash holds it afterwards. The
// v2's log zeros the page, and erases nothing then.
TEST(flash_log, a_cleared_code_leaves_the_flash) {
    start_flash(0xFFFF'FFFF);
    constexpr int code = 703;
    flash_log_keep(log_over_fake, {.code = 5, .penalty_unserved = 0});
    flash_log_keep(log_over_fake, {.code = code, .penalty_unserved = 1});
    flash_log_keep(log_over_fake, {.code = code, .penalty_unserved = 0});
    const int erased_before = erases;
    flash_log_keep(log_over_fake, {.code = 0, .penalty_unserved = 0});
#if defined(SAFE_FLASH_LOG_SPARES_ERASES)
    EXPECT_EQ(erases, erased_before) << "the page that held the code is zeroed, not erased";
#else
    EXPECT_EQ(erases, erased_before + 2) << "the page that takes the clear, and the one that held the code";
#endif
    EXPECT_TRUE(same(flash_log_read(log_over_fake), {}));
    for (const std::uint32_t word : flash)
        EXPECT_NE(word & 0xFFFF, static_cast<std::uint32_t>(code)) << std::hex << word;
}

// A state kept again writes nothing, and neither does clearing a code on a
// flash that never held one: the flash's wear is the changes'.
TEST(flash_log, a_state_kept_again_writes_nothing) {
    start_flash(0xFFFF'FFFF);
    flash_log_keep(log_over_fake, {.code = 42, .penalty_unserved = 1});
    const long taken = steps_taken;
    EXPECT_GT(taken, 0);
    flash_log_keep(log_over_fake, {.code = 42, .penalty_unserved = 1});
    EXPECT_EQ(steps_taken, taken);
    for (const std::uint32_t fresh : {0u, 0xFFFF'FFFFu}) {
        start_flash(fresh);
        flash_log_keep(log_over_fake, {});
        EXPECT_EQ(steps_taken, 0);
    }
}

}  // namespace
