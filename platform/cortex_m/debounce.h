// A push button's contacts chatter for a few milliseconds when they close and
// when they open. The first change of level counts at once, so debouncing
// adds no delay to the lamp; what the contacts do in the next 10 ms is chatter
// and is ignored. The level the button settles at is taken at the first
// sample after that: a press or release that begins and ends within those
// 10 ms is a bounce and never seen, one that outlasts them is seen late.
//
// Pure code: one sample per millisecond tick.
#pragma once

#include <cstdint>

inline constexpr int chatter_ms = 10;

struct debouncer {
    bool pressed = false;     // the level taken: the button starts up
    std::uint8_t quiet = 0;   // samples still to ignore
};

enum class debounced : std::uint8_t { none, press, release };

// Takes one millisecond's sample of the contacts (true: closed) and says
// whether it changes the level taken.
debounced debounce_sample(debouncer& button, bool closed);
