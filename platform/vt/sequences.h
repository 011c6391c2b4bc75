// What the program says to the terminal beyond text: the kitty keyboard
// protocol, focus reporting and the attributes query. Start-up switches these
// on; every way out and every stop switches them off again.
#pragma once

// The kitty keyboard protocol's flags the safe needs: disambiguate (1),
// report event types (2) and report all keys as escape codes (8). Without 8
// the space bar's release is never reported.
inline constexpr int key_event_flags = 1 | 2 | 8;
inline constexpr char flags_query[] = "\x1b[?u";
inline constexpr char push_key_events[] = "\x1b[>11u";
inline constexpr char pop_key_events[] = "\x1b[<u";

inline constexpr char focus_reporting_on[] = "\x1b[?1004h";
inline constexpr char focus_reporting_off[] = "\x1b[?1004l";

// Every terminal answers the primary device attributes query, and answers
// queries in the order they came: its reply closes each exchange.
inline constexpr char attributes_query[] = "\x1b[c";

// A terminal answers within a few milliseconds, or a few tens over a slow
// remote link; one that has not answered by then never will.
inline constexpr int reply_wait_ms = 300;
