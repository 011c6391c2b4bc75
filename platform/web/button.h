// The button as the page reports it: the space bar's key down and key up,
// the page's button by pointer, and focus lost, all exact. It only keeps
// what the page told it; the waits (platform/web/waits.cpp) decide when to
// look.
#pragma once

#include <cstdint>

// Forgets every press; the button is up.
void button_start();

// Takes every event the page queued since the last look, with the moments
// they came.
void button_take_events();

// True when a query at now_us can answer otherwise than the previous one:
// what a wait for the button wakes for.
bool button_changed(std::uint64_t now_us);

// Nonzero when the button is down at now_us or went down since the
// previous query.
int button_query_at(std::uint64_t now_us);
