#pragma once
// Every timing and limit of the safe, in virtual milliseconds.

#include <cstdint>

inline constexpr std::int64_t model_pass_pause_ms = 1000;        // each loop pass starts with this pause
inline constexpr std::int64_t model_entry_opening_pause_ms = 1000;
inline constexpr std::int64_t model_digit_pause_ms = 1000;       // dark before and after each window
inline constexpr std::int64_t model_window_ms = 5000;            // the press-counting window of one digit
inline constexpr std::int64_t model_confirm_pause_ms = 1000;     // between the first entry and its confirmation
inline constexpr std::int64_t model_ack_ms = 1000;               // lamp lit to acknowledge
inline constexpr std::int64_t model_penalty_ms = 300000;         // after a well-formed wrong code

inline constexpr int model_digits = 3;
inline constexpr std::int64_t model_prompt_on_ms = 200;
// The prompt before digit d blinks d+1 times, dark for these long after each flash.
inline constexpr std::int64_t model_prompt_off_ms[model_digits] = {800, 300, 133};
// A digit's weight, and the bound the running sum must stay under once that digit is in.
inline constexpr std::int64_t model_place[model_digits] = {1, 10, 100};
inline constexpr std::int64_t model_bound[model_digits] = {10, 100, 1000};

inline constexpr int model_error_flashes = 10;
inline constexpr std::int64_t model_error_on_ms = 50;
inline constexpr std::int64_t model_error_off_ms = 50;

inline constexpr int model_relock_passes = 30;

inline constexpr std::int64_t model_no_code = 0;
