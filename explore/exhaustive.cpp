#include "explore/exhaustive.h"

#include "model/model_timing.h"

namespace {

constexpr int most_code = 999;
constexpr int codes = most_code + 1;
constexpr int malformed_runs = 3 * model_digits;  // first entry, confirmation, unlock: each position
constexpr std::int64_t tap_ms = 50;
constexpr std::int64_t tap_every_ms = 200;
constexpr std::int64_t press_before_poll_ms = 500;  // a hold across the poll: 500 ms each side
constexpr std::int64_t malformed_presses = 10;

// The whole entry, its pauses, prompts and windows, and where it stops early.
constexpr std::int64_t entry_ms = 24'999;
constexpr std::int64_t stops_after_digit[model_digits] = {9'000, 17'000, entry_ms};
constexpr std::int64_t window_opens[model_digits] = {3'000, 11'000, 18'999};
constexpr std::int64_t error_signal_ms = model_error_flashes * (model_error_on_ms + model_error_off_ms);

struct planner {
    trial t;
    std::int64_t poll = model_pass_pause_ms;  // the next poll of an idle safe

    // Holds the button across the next poll; the entry starts on the release.
    std::int64_t start_entry() {
        t.holds.push_back({poll - press_before_poll_ms, poll + press_before_poll_ms});
        return poll + press_before_poll_ms;
    }

    // Taps each digit into its window; a digit given as malformed_presses ends the entry.
    void enter(std::int64_t start, const int (&digits)[model_digits]) {
        for (int d = 0; d < model_digits; ++d) {
            for (int i = 0; i < digits[d]; ++i) {
                const std::int64_t at = start + window_opens[d] + 100 + tap_every_ms * i;
                t.holds.push_back({at, at + tap_ms});
            }
            if (digits[d] >= malformed_presses) return;
        }
    }

    void enter_code(std::int64_t start, int code) {
        const int digits[model_digits] = {code % 10, code / 10 % 10, code / 100};
        enter(start, digits);
    }

    // Registers code; the safe is closed after it.
    void register_code(int code) {
        const std::int64_t first = start_entry();
        enter_code(first, code);
        const std::int64_t confirm = first + entry_ms + model_confirm_pause_ms;
        enter_code(confirm, code);
        poll = confirm + entry_ms + model_ack_ms + model_pass_pause_ms;
    }
};

}  // namespace

int exhaustive_runs() { return most_code + malformed_runs; }

trial exhaustive_trial(int i, std::int64_t* opens_at) {
    planner p;
    std::int64_t opens = -1;
    if (i < most_code) {
        const int code = i + 1;
        p.register_code(code);
        for (int entered = 0; entered < codes; ++entered) {
            const std::int64_t start = p.start_entry();
            p.enter_code(start, entered);
            const std::int64_t end = start + entry_ms;
            if (entered == code) opens = end;
            // A match: the acknowledgement and 30 idle passes, the relock and its error signal.
            // Otherwise: the error signal and the penalty.
            p.poll = entered == code
                         ? end + model_ack_ms + model_relock_passes * model_pass_pause_ms + error_signal_ms +
                               model_pass_pause_ms
                         : end + error_signal_ms + model_penalty_ms + model_pass_pause_ms;
        }
        p.t.end_ms = p.poll;
        if (opens_at != nullptr) *opens_at = opens;
        return p.t;
    }
    // A malformed digit at each position of each kind of entry: the first
    // entry of a registration, its confirmation, an unlock attempt.
    const int kind = (i - most_code) / model_digits;
    const int position = (i - most_code) % model_digits;
    // Zeros before it, so that the sum lands exactly on the bound (10, 100, 1000).
    int digits[model_digits] = {0, 0, 0};
    digits[position] = static_cast<int>(malformed_presses);
    const int code = 321;
    if (kind == 0) {
        p.enter(p.start_entry(), digits);
    } else if (kind == 1) {
        const std::int64_t first = p.start_entry();
        p.enter_code(first, code);
        p.enter(first + entry_ms + model_confirm_pause_ms, digits);
    } else {
        p.register_code(code);
        const std::int64_t start = p.start_entry();
        p.enter(start, digits);
        // Ignored: the next pass polls again a second later, and the code still opens it.
        p.poll = start + stops_after_digit[position] + model_pass_pause_ms;
        const std::int64_t next = p.start_entry();
        p.enter_code(next, code);
        p.poll = next + entry_ms;
        opens = kind == 2 ? next + entry_ms : -1;
    }
    p.t.end_ms = p.poll + 40'000;
    if (opens_at != nullptr) *opens_at = opens;
    return p.t;
}

std::string exhaustive_check(const trial& t, std::int64_t opens_at) {
    // The panel's lock opens at the end of the entry of the code itself, and
    // at no other time.
    const std::vector<model_change> shown = device_changes(t);
    for (std::size_t k = 1; k < shown.size(); ++k) {
        if (!shown[k - 1].lock_closed || shown[k].lock_closed) continue;
        if (shown[k].at_ms != opens_at)
            return "the lock opened at " + std::to_string(shown[k].at_ms) + " ms, where it should " +
                   (opens_at < 0 ? std::string("not have") : "have at " + std::to_string(opens_at) + " ms");
        opens_at = -2;
    }
    if (opens_at >= 0) return "the lock did not open at " + std::to_string(opens_at) + " ms";
    return "";
}
