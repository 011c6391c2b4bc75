#pragma once
// The button as the safe's polls see it: down now, or pressed since the last poll.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/rules_model.h"

inline constexpr std::int64_t model_never_ms = std::numeric_limits<std::int64_t>::max();

// Walks the holds as a stream of edges, press then release, in time order.
class model_button {
public:
    explicit model_button(const std::vector<model_hold>& holds) : holds_(holds) { skip_empty(); }

    std::int64_t next_edge_at() const {
        if (index_ >= holds_.size()) return model_never_ms;
        return at_release_ ? holds_[index_].to_ms : holds_[index_].from_ms;
    }

    // Applies the next edge; returns true for a press, false for a release.
    bool take_edge() {
        const bool press = !at_release_;
        if (press) {
            down_ = true;
            // The button remembers that it went down until the next poll asks.
            pressed_since_poll_ = true;
            at_release_ = true;
        } else {
            down_ = false;
            at_release_ = false;
            ++index_;
            skip_empty();
        }
        return press;
    }

    // A poll sees the button down now or pressed at any time since the previous poll,
    // and asking clears that memory.
    bool poll() {
        const bool seen = down_ || pressed_since_poll_;
        pressed_since_poll_ = false;
        return seen;
    }

    // Drops the memory of a press without asking: a button still down stays seen.
    void forget_presses() { pressed_since_poll_ = false; }

    // The power goes at `at`: edges up to it happen all the same, since the
    // button is the world's; what the polls had not yet seen is lost, but a
    // button down at that instant counts as a press begun at the start.
    void cut_power_at(std::int64_t at) {
        while (next_edge_at() <= at) take_edge();
        pressed_since_poll_ = down_;
    }

private:
    void skip_empty() {
        while (index_ < holds_.size() && holds_[index_].to_ms <= holds_[index_].from_ms) ++index_;
    }

    const std::vector<model_hold>& holds_;
    std::size_t index_ = 0;
    bool at_release_ = false;
    bool down_ = false;
    bool pressed_since_poll_ = false;
};
