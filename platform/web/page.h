// The page's script as the program sees it (platform/web/page.js): its clock,
// its one way to suspend the program, its button events, its screen and its
// waveform. Each is one call into the script; nothing here allocates.
#pragma once

#include <cstddef>

// performance.now(): milliseconds since the page began to load, with a
// fraction.
double page_now_ms();

// Suspends the program, letting the browser run, until performance.now()
// reaches deadline_ms (page_no_deadline: no timer at all) or, with
// wake_on_button, until the button changes, whichever comes first. The page
// queues the button's events whatever the program does; this does not take
// them.
inline constexpr double page_no_deadline = -1;
void page_sleep(double deadline_ms, bool wake_on_button);

// The program looked at the button and found it up (what the page does with
// that: page.js, "The program's sleep").
void page_found_button_up();

// The oldest button event the page has queued and not handed over, or
// page_event::none; its time (performance.now()) goes to at_ms.
enum class page_event { none = 0, press = 1, release = 2, focus_lost = 3 };
page_event page_next_event(double& at_ms);

// One character of the program's output, with the columns a terminal gives
// it; then the end of one write, when the page shows what came.
void page_put(const char* utf8, std::size_t length, int columns);
void page_show_output();

// The panel drew this lamp and lock.
void page_panel(bool lamp_lit, bool lock_closed);

// The language the page chose, from its switch or the browser's languages
// ("en", "ja"), for platform_languages().
const char* page_language();

// The waveform: a wire took a value at at_ms (performance.now(), in the
// dump's whole milliseconds from its start), for the page's strip; and text
// of the dump, for its download.
void page_wave(int wire, double at_ms, bool value);
void page_dump(const char* text, std::size_t length);
void page_dump_tail(const char* text, std::size_t length);
