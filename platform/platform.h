// The seam between the safe and the machine it runs on.
//
// The device (device/) sees the machine only through these functions. They
// answer from the platform the program chose at start-up (platform/backend.h):
// the one its build was made for, each a folder of platform/, or the virtual
// one in platform/virtual/, which runs the safe in virtual time for --play and
// for the tests. Nothing here includes an OS header, so the device
// can include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kept.h"
#include "platform/report.h"
#include "platform/text/text_encoding.h"

// Chooses the encoding of the texts from the user's locale, and touches no
// terminal. platform_start() does this itself; text printed before it, or
// without it, calls this first.
void platform_choose_text_encoding();

// Chooses the encoding, opens the terminal, sets up the keyboard and standard
// output. Returns a report of no fault when the safe can run; otherwise says
// which step failed, having taken nothing it would leave changed. Where the terminal is
// dumb (TERM=dumb: an editor's buffer, a log) it sends the terminal nothing
// but the panel: no query and no mode, and the button is inferred from the
// bytes.
platform_report platform_start();

// A millisecond tick count that wraps at 2^32, from an arbitrary origin.
std::uint32_t platform_tick_ms();

// Blocks the thread for s whole seconds of ticks: until the tick count
// reaches the tick it is called in plus s * 1000, so that the time the work
// before it took is not added to the pause. The device does not poll the
// button meanwhile; the platform still takes the keys as they come, so that
// the keys that stop the program act at once and a press is there for the
// next poll.
void platform_sleep_seconds(int s);

// Blocks the thread until the tick count reaches tick (compared modulo 2^32:
// a tick up to 2^31 - 1 ahead), and returns at once when it already has.
void platform_sleep_until_tick(std::uint32_t tick);

// Discards waiting keystrokes, then reports the button: nonzero when it is
// down now or went down at any time since the previous query. A query made
// within the same tick as the previous one may wait for input up to the next
// tick, so that no loop of bare queries keeps the processor busy; the first
// query of each tick never waits, so the pass whose clock reading closes a
// window polls at once and the window closes on time.
int platform_button_query();

// Blocks until the button changes, or until the tick count reaches tick
// (compared as platform_sleep_until_tick compares it), whichever comes first.
// A change is a press or a release taken in since the previous query,
// including a release inferred from silence and the release a continue after
// a stop implies. It returns at once when a change is already in, or when
// the next query will answer otherwise than the previous one did (a press
// that came and went before that one). Other keys, repeats of a held key and
// the stopping keys do not end the wait, though the stopping keys act at
// once as in every wait.
void platform_wait_for_button_until(std::uint32_t tick);

// The same with no tick: blocks until the button changes, however long that
// takes.
void platform_wait_for_button();

// Writes bytes to standard output, already in the terminal's encoding.
void platform_write(const char* bytes, std::size_t length);

// The panel is about to write a status line showing this lamp and lock
// (nonzero: lit, closed), at once and with nothing in between. Called at
// every redraw, changed or not, so that a dump of the run (--vcd) and a
// played scenario learn the panel's states without reading them back out of
// the bytes; before the write, so that nobody who has seen the line can end
// the run before the dump knows it. Never blocks.
void platform_panel_drawn(int lamp_lit, int lock_closed);

// The languages the user wants the panel's texts in, most wanted first,
// separated by colons ("fr:en_GB:ja"): what the system says (a locale's
// environment, a user's UI languages, a browser's, a board's build). Empty
// where the user names no language (the C locale, a board built as it
// comes). Never null.
const char* platform_languages();

// The form standard output takes the texts in: their encoding, and how wide
// the terminal draws them (the lamp's glyph as measured at start-up). The
// device converts its UTF-8 texts itself, through platform/text, so that
// none of them needs a copy in RAM. Known once the encoding is chosen; the
// lamp's width once platform_start() has returned.
text_form platform_text_form();

// What was kept when the program started. A backend that keeps nothing (a
// terminal, a console, a page) answers {}: the safe starts open with no code,
// as on every start. A board answers from its own flash; the virtual
// platform, which plays a board's power cuts, from what the run kept before.
platform_kept platform_kept_state();

// Keeps state, so that whenever the power fails from now on the next start
// finds this state or, had the cut come while it was being kept, the one
// before; never a third. Does nothing on a backend that keeps nothing.
void platform_keep(platform_kept state);
