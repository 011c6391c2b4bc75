// The real program against terminals that speak the kitty keyboard protocol,
// only the old byte stream, or nothing at all: the peer plays the terminal,
// answers the program's queries, types with a keyboard's timing and checks
// what every way out leaves behind.

#include <gtest/gtest.h>

#include <locale.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/japanese_texts.h"
#include "tests/program_run.h"
#include "tests/terminal_peer.h"
#include "tests/vcd_reader.h"

static const char* kind_name(terminal_kind kind) {
    return kind == terminal_kind::kitty    ? "kitty"
           : kind == terminal_kind::legacy ? "legacy"
                                           : "silent";
}

// Found by argument-dependent lookup, so it lives where terminal_kind does.
static void PrintTo(terminal_kind kind, std::ostream* os) { *os << kind_name(kind); }

namespace {

using namespace std::chrono_literals;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using strings = std::vector<std::string>;
using flags = std::vector<int>;

constexpr const char* status_open_dark = "    －    [ 開 ]\r";

constexpr auto start_limit = 3s;
// The main loop polls the button once a second, counted from the moment the
// start screen is shown.
constexpr auto poll_period = 1s;
constexpr auto just_after_a_poll = 100ms;
// A press shows at the next poll, a second away at most.
constexpr auto press_to_lamp_limit = 1500ms;
constexpr auto exit_limit = 3s;
constexpr auto late_attributes_reply = 100ms;
// How long the program waits for the terminal to answer its queries: a
// start or a way out that waited for a silent terminal would take this long.
constexpr auto reply_wait = 300ms;
constexpr auto replies_limit = 1s;
// The longest the lamp stays unchanged during a code entry is five seconds.
constexpr auto entry_change_limit = 7s;
constexpr auto digit_window = 5s;
constexpr auto prompt_flash_below = 1s;
// The dump's steps are whole milliseconds of a clock the program's own ticks
// need not start in step with.
constexpr auto dump_step = 1ms;
// Without key events a held key counts as up once no byte of it has come for
// 110 ms; the peer's keyboard sends its first repeat 500 ms after the press.
constexpr auto key_silence = 110ms;
constexpr auto first_repeat_after = 500ms;
// How late a busy machine may wake the program, for a poll it slept until or
// for a key it waited for: the dump stamps the lamp when it was drawn, and a
// key without key events as up when its silence ran out.
constexpr auto wake_lateness = 100ms;
constexpr auto first_tap_into_window = 400ms;
constexpr auto between_taps = 300ms;
constexpr auto hold_for_a_press = 1200ms;

constexpr int pushed_flags = 11;  // disambiguate, event types, all keys as escapes

long long ms(peer_clock::duration d) { return duration_cast<milliseconds>(d).count(); }

// Whether the lamp went dark for a release of the button: not before it, and
// no later than the program can be woken for it.
bool let_go_with(const std::vector<vcd_change>& button, const vcd_change& dark) {
    return std::any_of(button.begin(), button.end(), [&dark](const vcd_change& c) {
        return !c.value && dark.at_ms >= c.at_ms && dark.at_ms - c.at_ms <= ms(wake_lateness);
    });
}

// The last change of a wire at or before at_ms.
const vcd_change* last_change_by(const std::vector<vcd_change>& changes, std::int64_t at_ms) {
    const vcd_change* last = nullptr;
    for (const vcd_change& c : changes)
        if (c.at_ms <= at_ms) last = &c;
    return last;
}

peer_options terminal_of(terminal_kind kind) {
    peer_options options;
    options.kind = kind;
    return options;
}

peer_options with_job_control(peer_options options) {
    options.job_control = true;
    return options;
}

// What the program leaves switched on in a terminal of each kind while it
// runs: the kitty flags it pushed.
flags pushed_while_running(terminal_kind kind) {
    return kind == terminal_kind::kitty ? flags{pushed_flags} : flags{};
}

// The last requests of every way out: key events off (when they were on),
// focus reports off, and an attributes query whose answer proves every
// earlier answer is in (when the terminal answers at all).
strings leaving_requests(terminal_kind kind) {
    if (kind == terminal_kind::kitty) return {"<u", "?1004l", "c"};
    if (kind == terminal_kind::legacy) return {"?1004l", "c"};
    return {"?1004l"};
}

void expect_killed_by(int status, int signal_number) {
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
}

class keyboard_terminal : public ::testing::Test {
  protected:
    void TearDown() override {
        peer.finish();
        if (!dump_path.empty()) {
            unlink(dump_path.c_str());
            rmdir(folder.c_str());
        }
    }

    // Starts the safe and waits for its start screen to end on the status
    // line with the lamp dark and the lock open.
    void start(peer_options options) {
        options.program = SAFE_BINARY;
        ASSERT_TRUE(peer.start(options));
        ASSERT_TRUE(peer.wait_for_text(status_open_dark, start_limit)) << peer.transcript();
        const std::vector<status_line> shown = peer.status_lines();
        ASSERT_FALSE(shown.empty()) << peer.transcript();
        shown_at = shown.back().at;
        peer.skip_lamp_changes();
    }

    // Sleeps to just after the main loop's next poll, so that a key pressed
    // then has the best part of a second before it is looked at.
    void wait_past_a_poll() const {
        const auto since = peer_clock::now() - shown_at;
        const auto polls = since / poll_period + 1;
        std::this_thread::sleep_until(shown_at + polls * poll_period + just_after_a_poll);
    }

    // The same, with the program writing its dump: a duration is read from
    // the program's own record, since the moments the terminal read its lines
    // come late, and unevenly so, on a busy machine.
    void start_recorded(peer_options options) {
        folder = make_scratch_folder();
        dump_path = folder + "/run.vcd";
        options.arguments = {"--vcd", dump_path};
        start(options);
    }

    // Ends the program by Ctrl+C and reads its dump, which is whole once the
    // program has gone.
    vcd_dump interrupt_and_read_dump() {
        interrupt_and_settle();
        vcd_dump dump;
        std::string why;
        EXPECT_TRUE(read_vcd(file_text(dump_path), dump, why)) << why;
        return dump;
    }

    status_line next_lamp_change(peer_clock::duration limit) {
        status_line change{};
        EXPECT_TRUE(peer.next_lamp_change(limit, change)) << "no lamp change within " << ms(limit) << " ms";
        return change;
    }

    // Holds the space bar across a poll until the lamp lights, then lets go.
    // Returns the dark line that follows, where an entry's times start.
    std::optional<status_line> hold_until_lit_and_release() {
        wait_past_a_poll();
        peer.key_down(key::space);
        status_line change{};
        if (!peer.next_lamp_change(press_to_lamp_limit, change) || !change.lamp_lit) return {};
        peer.key_up(key::space);
        if (!peer.next_lamp_change(1s, change) || change.lamp_lit) return {};
        return change;
    }

    // What must hold after every way out that leaves a terminal behind.
    void expect_terminal_as_found(terminal_kind kind) {
        peer.settle();
        EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
        EXPECT_EQ(peer.kitty_flags_stack(), flags{});
        EXPECT_FALSE(peer.focus_reporting());
        const strings expected = leaving_requests(kind);
        EXPECT_EQ(last_requests(expected.size()), expected);
        EXPECT_TRUE(peer.wait_replies_sent(replies_limit));
        EXPECT_EQ(peer.unread_input(), "") << "left for the shell to read";
    }

    strings last_requests(std::size_t count) const {
        const strings all = peer.requests();
        return strings(all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end());
    }

    // Ctrl+C as a keyboard types it: the program must die of SIGINT, and what
    // it wrote on the way out has reached the terminal by the time this
    // returns.
    void interrupt_and_settle() {
        peer.key_down(key::ctrl_c);
        const int status = peer.wait_exit(exit_limit);
        peer.key_up(key::ctrl_c);
        expect_killed_by(status, SIGINT);
        peer.settle();
    }

    terminal_peer peer;
    peer_time shown_at;
    std::string folder;
    std::string dump_path;
};

// ---- Start-up --------------------------------------------------------------

struct start_case {
    const char* name;
    terminal_kind kind;
    int known_kitty_flags;
    strings requests;
    flags pushed;
    friend void PrintTo(const start_case& c, std::ostream* os) { *os << c.name; }
};

class starting : public keyboard_terminal, public ::testing::WithParamInterface<start_case> {};

TEST_P(starting, asks_the_terminal_what_it_speaks_and_keeps_key_events_only_when_complete) {
    peer_options options = terminal_of(GetParam().kind);
    options.known_kitty_flags = GetParam().known_kitty_flags;
    ASSERT_NO_FATAL_FAILURE(start(options));
    EXPECT_EQ(peer.requests(), GetParam().requests);
    EXPECT_EQ(peer.kitty_flags_stack(), GetParam().pushed);
    EXPECT_TRUE(peer.focus_reporting());
}

const strings kitty_start = {"?u", "6n", "c", ">11u", "?u", "c", "?1004h"};
const strings kitty_refused = {"?u", "6n", "c", ">11u", "?u", "c", "<u", "?1004h"};
const strings plain_start = {"?u", "6n", "c", "?1004h"};

INSTANTIATE_TEST_SUITE_P(
    terminals, starting,
    ::testing::Values(
        start_case{"kitty", terminal_kind::kitty, 31, kitty_start, {pushed_flags}},
        start_case{"kitty_without_event_types", terminal_kind::kitty, 1 | 8, kitty_refused, {}},
        start_case{"kitty_disambiguating_only", terminal_kind::kitty, 1, kitty_refused, {}},
        start_case{"kitty_without_all_keys", terminal_kind::kitty, 1 | 2, kitty_refused, {}},
        start_case{"legacy", terminal_kind::legacy, 0, plain_start, {}},
        start_case{"silent", terminal_kind::silent, 0, plain_start, {}}),
    [](const auto& info) { return std::string(info.param.name); });

bool have_shift_jis_locale() {
    const locale_t sjis = newlocale(LC_CTYPE_MASK, "ja_JP.SJIS", static_cast<locale_t>(0));
    if (sjis == static_cast<locale_t>(0)) return false;
    freelocale(sjis);
    return true;
}

TEST_F(keyboard_terminal, skips_the_width_probe_in_a_shift_jis_locale) {
    if (!have_shift_jis_locale())
        GTEST_SKIP() << "no ja_JP.SJIS locale on this machine (localedef -f SHIFT_JIS -i ja_JP ja_JP.SJIS)";
    peer_options options = terminal_of(terminal_kind::kitty);
    options.locale = "ja_JP.SJIS";
    options.program = SAFE_BINARY;
    ASSERT_TRUE(peer.start(options));
    // The dark lamp and the open lock in code page 932.
    ASSERT_TRUE(peer.wait_for_text("    \x81\x7c    [ \x8a\x4a ]\r", start_limit)) << peer.transcript();
    EXPECT_EQ(peer.requests(), (strings{"?u", "c", ">11u", "?u", "c", "?1004h"}));
}

// In code page 932 the width probe is skipped, but a dumb terminal still gets
// no query at all.
TEST_F(keyboard_terminal, sends_a_dumb_terminal_no_query_in_a_shift_jis_locale) {
    if (!have_shift_jis_locale())
        GTEST_SKIP() << "no ja_JP.SJIS locale on this machine (localedef -f SHIFT_JIS -i ja_JP ja_JP.SJIS)";
    peer_options options = terminal_of(terminal_kind::kitty);
    options.locale = "ja_JP.SJIS";
    options.term = "dumb";
    options.program = SAFE_BINARY;
    ASSERT_TRUE(peer.start(options));
    ASSERT_TRUE(peer.wait_for_text("    \x81\x7c    [ \x8a\x4a ]\r", start_limit)) << peer.transcript();
    peer.settle();
    EXPECT_EQ(peer.requests(), strings{});
}

// A dumb terminal (an editor's shell buffer, a log) would print every query
// and mode as text. The program sends it the panel and nothing else, even
// where the terminal would have answered, from start through a stop and a
// continue to the way out, and reads the button from the bytes.
TEST_F(keyboard_terminal, sends_a_dumb_terminal_nothing_but_the_panel) {
    peer_options options = with_job_control(terminal_of(terminal_kind::kitty));
    options.term = "dumb";
    ASSERT_NO_FATAL_FAILURE(start(options));
    EXPECT_EQ(peer.modes_now().c_lflag & (ECHO | ICANON), 0u);
    wait_past_a_poll();
    peer.tap(key::space);
    EXPECT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);
    EXPECT_FALSE(next_lamp_change(1s).lamp_lit) << "the release is not inferred";

    peer.key_down(key::ctrl_z);
    ASSERT_TRUE(peer.wait_stopped(exit_limit));
    peer.key_up(key::ctrl_z);
    const std::size_t lines_before = peer.status_lines().size();
    peer.continue_job();
    ASSERT_TRUE(peer.wait_status_lines(lines_before + 1, 2s)) << "the status line is not drawn again";
    interrupt_and_settle();
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));

    EXPECT_EQ(peer.requests(), strings{});
    // The start screen, with the terminal's CR LF for each line feed, then
    // status lines alone, each ended by its carriage return.
    std::string start_screen;
    for (const char c : std::string(guide_text) + "\n\n  ランプ    鍵\n")
        start_screen += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string shown = peer.transcript();
    ASSERT_TRUE(shown.starts_with(start_screen)) << shown;
    const std::string rest = shown.substr(start_screen.size());
    EXPECT_EQ(rest.find('\x1b'), std::string::npos) << rest;
    EXPECT_TRUE(rest.ends_with('\r')) << rest;
    EXPECT_EQ(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\r')),
              peer.status_lines().size())
        << rest;
}

TEST_F(keyboard_terminal, starts_within_half_a_second_on_a_terminal_that_answers_nothing) {
    ASSERT_NO_FATAL_FAILURE(start(terminal_of(terminal_kind::silent)));
    // One wait for the answers, not one for each query; the start itself
    // takes some of the rest on a busy machine.
    EXPECT_LT(ms(shown_at - peer.started_at()), ms(2 * reply_wait));
    peer.tap(key::space);
    EXPECT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);
}

// Over a slow link the answers come after the program has stopped waiting:
// it must go on without key events, and the late answers are not keys.
TEST_F(keyboard_terminal, takes_answers_that_come_too_late_for_no_key) {
    peer_options options = terminal_of(terminal_kind::kitty);
    options.reply_delay = 600ms;
    ASSERT_NO_FATAL_FAILURE(start(options));
    EXPECT_LE(ms(shown_at - peer.started_at()), 1000);
    ASSERT_TRUE(peer.wait_replies_sent(replies_limit));
    EXPECT_EQ(peer.kitty_flags_stack(), flags{});
    status_line change{};
    EXPECT_FALSE(peer.next_lamp_change(2200ms, change)) << "the lamp lit";
    EXPECT_EQ(peer.kitty_flags_stack(), flags{}) << "key events switched on late";
    peer.tap(key::space);
    EXPECT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);

    peer.delay_replies(0s);
    interrupt_and_settle();
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
    EXPECT_FALSE(peer.focus_reporting());
    EXPECT_TRUE(peer.wait_replies_sent(replies_limit));
    EXPECT_EQ(peer.unread_input(), "") << "left for the shell to read";
}

struct width_case {
    const char* name;
    terminal_kind kind;
    lamp_glyph glyph;
    bool padded;
    friend void PrintTo(const width_case& c, std::ostream* os) { *os << c.name; }
};

class measuring_the_lamp : public keyboard_terminal,
                           public ::testing::WithParamInterface<width_case> {};

// The status line keeps its columns only if the lit lamp is padded exactly
// when the terminal draws it one column wide.
TEST_P(measuring_the_lamp, pads_the_lit_lamp_only_where_the_terminal_draws_it_narrow) {
    peer_options options = terminal_of(GetParam().kind);
    options.lamp_width = GetParam().glyph;
    ASSERT_NO_FATAL_FAILURE(start(options));
    peer.tap(key::space);
    const status_line lit = next_lamp_change(press_to_lamp_limit);
    ASSERT_TRUE(lit.lamp_lit);
    EXPECT_EQ(lit.lamp_padded, GetParam().padded);
}

INSTANTIATE_TEST_SUITE_P(
    terminals, measuring_the_lamp,
    ::testing::Values(width_case{"kitty_narrow", terminal_kind::kitty, lamp_glyph::narrow, true},
                      width_case{"kitty_wide", terminal_kind::kitty, lamp_glyph::wide, false},
                      width_case{"legacy_narrow", terminal_kind::legacy, lamp_glyph::narrow, true},
                      width_case{"legacy_wide", terminal_kind::legacy, lamp_glyph::wide, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The space bar ---------------------------------------------------------

struct hold_case {
    const char* name;
    terminal_kind kind;
    // A kitty terminal reports the release; a legacy one only stops
    // repeating, and the key counts as up once its repeats stop.
    bool release_inferred;
    friend void PrintTo(const hold_case& c, std::ostream* os) { *os << c.name; }
};

class holding : public keyboard_terminal, public ::testing::WithParamInterface<hold_case> {};

TEST_P(holding, lights_the_lamp_at_the_next_poll_until_the_key_is_let_go) {
    ASSERT_NO_FATAL_FAILURE(start_recorded(terminal_of(GetParam().kind)));
    // Pressed just after a poll, the key is repeating by the next one.
    wait_past_a_poll();
    peer.key_down(key::space);
    ASSERT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);
    std::this_thread::sleep_for(700ms);
    peer.key_up(key::space);
    ASSERT_FALSE(next_lamp_change(1s).lamp_lit);
    const vcd_dump dump = interrupt_and_read_dump();

    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    const std::vector<vcd_change> button = changes_of(dump, "button");
    ASSERT_GE(lamp.size(), 2u) << file_text(dump_path);
    ASSERT_GE(button.size(), 2u) << file_text(dump_path);
    // Lit at the first poll after the press, the key down then.
    EXPECT_LE(lamp[0].at_ms - button[0].at_ms, ms(poll_period + wake_lateness));
    const vcd_change* at_the_poll = last_change_by(button, lamp[0].at_ms);
    ASSERT_NE(at_the_poll, nullptr);
    EXPECT_TRUE(at_the_poll->value) << "lit with the key up";
    EXPECT_TRUE(let_go_with(button, lamp[1])) << "dark with the key down\n" << file_text(dump_path);
    // One press however long it repeats, through the silence before the
    // first repeat too.
    EXPECT_EQ(button.size(), 2u) << file_text(dump_path);
    if (GetParam().release_inferred) {
        EXPECT_GE(button[1].at_ms - button[0].at_ms, ms(first_repeat_after + key_silence));
    }
}

INSTANTIATE_TEST_SUITE_P(
    terminals, holding,
    ::testing::Values(hold_case{"kitty", terminal_kind::kitty, false},
                      hold_case{"legacy", terminal_kind::legacy, true}),
    [](const auto& info) { return std::string(info.param.name); });

class pressing_by_kitty_form : public keyboard_terminal,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(pressing_by_kitty_form, lights_the_lamp_until_the_release) {
    ASSERT_NO_FATAL_FAILURE(start_recorded(terminal_of(terminal_kind::kitty)));
    peer.send(GetParam());
    ASSERT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);
    // Without a release the key stays down, however long.
    status_line change{};
    EXPECT_FALSE(peer.next_lamp_change(1500ms, change)) << "went dark with the key down";
    peer.send("\x1b[32;1:3u");
    EXPECT_FALSE(next_lamp_change(1s).lamp_lit);
    const vcd_dump dump = interrupt_and_read_dump();
    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    const std::vector<vcd_change> button = changes_of(dump, "button");
    ASSERT_GE(lamp.size(), 2u) << file_text(dump_path);
    ASSERT_EQ(button.size(), 2u) << file_text(dump_path);
    EXPECT_TRUE(let_go_with(button, lamp[1])) << "dark with the key down\n" << file_text(dump_path);
}

const char* const space_presses[] = {"\x1b[32u", "\x1b[32;1u", "\x1b[32;1:1u"};
const char* const space_press_names[] = {"bare", "no_modifiers", "typed_press"};

INSTANTIATE_TEST_SUITE_P(forms, pressing_by_kitty_form, ::testing::ValuesIn(space_presses),
                         [](const auto& info) { return std::string(space_press_names[info.index]); });

class losing_focus : public keyboard_terminal, public ::testing::WithParamInterface<terminal_kind> {};

// A window that loses focus never reports the release of a key held in it.
TEST_P(losing_focus, lets_go_of_a_held_key) {
    ASSERT_NO_FATAL_FAILURE(start_recorded(terminal_of(GetParam())));
    ASSERT_TRUE(peer.focus_reporting());
    wait_past_a_poll();
    peer.key_down(key::space);
    ASSERT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);
    std::this_thread::sleep_for(300ms);
    peer.focus_out();
    // Held, the key would keep the lamp lit for good: nothing polls then.
    EXPECT_FALSE(next_lamp_change(1s).lamp_lit);
    const vcd_dump dump = interrupt_and_read_dump();
    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    const std::vector<vcd_change> button = changes_of(dump, "button");
    ASSERT_GE(lamp.size(), 2u) << file_text(dump_path);
    EXPECT_TRUE(let_go_with(button, lamp[1])) << "dark with the key down\n" << file_text(dump_path);
}

INSTANTIATE_TEST_SUITE_P(terminals, losing_focus,
                         ::testing::Values(terminal_kind::kitty, terminal_kind::legacy),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

TEST_F(keyboard_terminal, takes_no_pasted_space_for_the_button_when_keys_come_as_events) {
    ASSERT_NO_FATAL_FAILURE(start(terminal_of(terminal_kind::kitty)));
    peer.send("   a b    c   \r  d  ");
    status_line change{};
    EXPECT_FALSE(peer.next_lamp_change(2200ms, change)) << "the lamp lit";
    peer.tap(key::space);
    EXPECT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);
}

// ---- Ways out ----------------------------------------------------------------

class releasing_alone : public keyboard_terminal,
                        public ::testing::WithParamInterface<const char*> {};

// The release of a key whose press went elsewhere (to the shell, before the
// program started) does what the press would have done: nothing.
TEST_P(releasing_alone, does_nothing) {
    ASSERT_NO_FATAL_FAILURE(start(with_job_control(terminal_of(terminal_kind::kitty))));
    peer.send(GetParam());
    EXPECT_FALSE(peer.wait_stopped(500ms));
    EXPECT_EQ(peer.wait_exit(0s), -1);
    peer.tap(key::space);
    EXPECT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);
}

const char* const lone_releases[] = {"\x1b[99;5:3u", "\x1b[92;5:3u", "\x1b[122;5:3u"};
const char* const lone_release_names[] = {"ctrl_c", "ctrl_backslash", "ctrl_z"};

INSTANTIATE_TEST_SUITE_P(keys, releasing_alone, ::testing::ValuesIn(lone_releases),
                         [](const auto& info) { return std::string(lone_release_names[info.index]); });

class interrupting_by_kitty_form : public keyboard_terminal,
                                   public ::testing::WithParamInterface<const char*> {};

// Caps Lock and Num Lock are reported as modifiers too; they must not hide
// the Ctrl.
TEST_P(interrupting_by_kitty_form, ends_the_program_by_sigint) {
    ASSERT_NO_FATAL_FAILURE(start(terminal_of(terminal_kind::kitty)));
    peer.send(GetParam());
    expect_killed_by(peer.wait_exit(exit_limit), SIGINT);
    expect_terminal_as_found(terminal_kind::kitty);
}

const char* const interrupt_forms[] = {"\x1b[99;5u", "\x1b[99;133u", "\x1b[99;69u",
                                       "\x1b[99;5:1u"};
const char* const interrupt_form_names[] = {"ctrl", "ctrl_num_lock", "ctrl_caps_lock",
                                            "ctrl_typed_press"};

INSTANTIATE_TEST_SUITE_P(forms, interrupting_by_kitty_form, ::testing::ValuesIn(interrupt_forms),
                         [](const auto& info) { return std::string(interrupt_form_names[info.index]); });

struct way_out {
    const char* name;
    int signal_number;
    std::optional<key> typed;  // a key on the terminal instead of a kill
    friend void PrintTo(const way_out& w, std::ostream* os) { *os << w.name; }
};

class leaving : public keyboard_terminal,
                public ::testing::WithParamInterface<std::tuple<terminal_kind, way_out>> {};

// The terminal answers the closing attributes query late, as a slow or
// remote one does: the answer must still be read by the program and not be
// left for the shell.
TEST_P(leaving, puts_the_terminal_back_as_it_was_found) {
    const auto [kind, way] = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(terminal_of(kind)));
    ASSERT_EQ(peer.kitty_flags_stack(), pushed_while_running(kind));
    ASSERT_FALSE(same_modes(peer.modes_now(), peer.original_modes()));
    peer.delay_attributes_replies(late_attributes_reply);
    if (way.typed) {
        peer.key_down(*way.typed);
    } else {
        kill(peer.program_pid(), way.signal_number);
    }
    const int status = peer.wait_exit(exit_limit);
    // Let go after the program has gone, as fingers do.
    if (way.typed) peer.key_up(*way.typed);
    expect_killed_by(status, way.signal_number);
    expect_terminal_as_found(kind);
}

INSTANTIATE_TEST_SUITE_P(
    ways, leaving,
    ::testing::Combine(::testing::Values(terminal_kind::kitty, terminal_kind::legacy,
                                         terminal_kind::silent),
                       ::testing::Values(way_out{"ctrl_c", SIGINT, key::ctrl_c},
                                         way_out{"ctrl_backslash", SIGQUIT, key::ctrl_backslash},
                                         way_out{"sigint", SIGINT, std::nullopt},
                                         way_out{"sigterm", SIGTERM, std::nullopt},
                                         way_out{"sighup", SIGHUP, std::nullopt})),
    [](const auto& info) {
        return std::string(kind_name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

TEST_F(keyboard_terminal, does_not_wait_for_answers_from_a_terminal_that_never_gave_one) {
    ASSERT_NO_FATAL_FAILURE(start(terminal_of(terminal_kind::silent)));
    const peer_time typed = peer.key_down(key::ctrl_c);
    expect_killed_by(peer.wait_exit(exit_limit), SIGINT);
    EXPECT_LT(ms(peer_clock::now() - typed), ms(reply_wait)) << "waited for an answer";
}

TEST_F(keyboard_terminal, waits_only_so_long_for_an_answer_that_does_not_come) {
    ASSERT_NO_FATAL_FAILURE(start(terminal_of(terminal_kind::kitty)));
    peer.delay_attributes_replies(10s);
    const peer_time typed = peer.key_down(key::ctrl_c);
    expect_killed_by(peer.wait_exit(exit_limit), SIGINT);
    EXPECT_LE(ms(peer_clock::now() - typed), 1000);
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
}

class suspending : public keyboard_terminal, public ::testing::WithParamInterface<terminal_kind> {};

// Ctrl+Z under a shell with job control: the shell gets its terminal as it
// was while the program is stopped, and fg gives the program everything back.
TEST_P(suspending, hands_the_terminal_back_while_stopped_and_takes_it_again_on_fg) {
    const terminal_kind kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(with_job_control(terminal_of(kind))));
    peer.delay_attributes_replies(late_attributes_reply);
    peer.key_down(key::ctrl_z);
    ASSERT_TRUE(peer.wait_stopped(exit_limit));
    peer.key_up(key::ctrl_z);
    {
        SCOPED_TRACE("stopped");
        expect_terminal_as_found(kind);
    }

    const std::size_t lines_before = peer.status_lines().size();
    peer.continue_job();
    ASSERT_TRUE(peer.wait_status_lines(lines_before + 1, 2s)) << "the status line is not drawn again";
    const status_line redrawn = peer.status_lines().back();
    EXPECT_FALSE(redrawn.lamp_lit);
    EXPECT_FALSE(redrawn.lock_closed);
    EXPECT_EQ(peer.kitty_flags_stack(), pushed_while_running(kind));
    EXPECT_TRUE(peer.focus_reporting());
    EXPECT_EQ(peer.modes_now().c_lflag & (ECHO | ICANON), 0u);

    peer.skip_lamp_changes();
    peer.tap(key::space);
    EXPECT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);

    peer.key_down(key::ctrl_c);
    const int status = peer.wait_exit(exit_limit);
    peer.key_up(key::ctrl_c);
    expect_killed_by(status, SIGINT);
    SCOPED_TRACE("interrupted after the continue");
    expect_terminal_as_found(kind);
}

// A stop while the lamp waits for the button's release, which has no end of
// its own: fg draws the panel again and lets the key go at once, without
// waiting for another key to wake the program.
TEST_P(suspending, while_the_button_is_held_lets_it_go_at_once_on_fg) {
    const terminal_kind kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(with_job_control(terminal_of(kind))));
    peer.key_down(key::space);
    ASSERT_TRUE(next_lamp_change(press_to_lamp_limit).lamp_lit);
    peer.key_down(key::ctrl_z);
    ASSERT_TRUE(peer.wait_stopped(exit_limit));
    peer.key_up(key::ctrl_z);
    peer.key_up(key::space);
    peer.settle();

    const std::size_t lines_before = peer.status_lines().size();
    peer.continue_job();
    // The panel as it was (lit), then the lamp put out by the release.
    ASSERT_TRUE(peer.wait_status_lines(lines_before + 2, 300ms))
        << "the panel was not drawn again with the lamp out";
    EXPECT_FALSE(peer.status_lines().back().lamp_lit);

    peer.key_down(key::ctrl_c);
    expect_killed_by(peer.wait_exit(exit_limit), SIGINT);
    peer.key_up(key::ctrl_c);
}

// A shell that exits sends its stopped jobs SIGHUP, then SIGCONT, and keeps
// the terminal: the program must die of the hang-up without taking the
// terminal again, which may by now belong to another shell.
TEST_P(suspending, leaves_the_terminal_alone_when_hung_up_while_stopped) {
    const terminal_kind kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(with_job_control(terminal_of(kind))));
    peer.key_down(key::ctrl_z);
    ASSERT_TRUE(peer.wait_stopped(exit_limit));
    peer.key_up(key::ctrl_z);
    peer.settle();
    const std::size_t requests_when_stopped = peer.requests().size();

    kill(peer.program_pid(), SIGHUP);
    kill(peer.program_pid(), SIGCONT);
    std::this_thread::sleep_for(500ms);
    peer.continue_job();  // lets the shell see how its job ended
    expect_killed_by(peer.wait_exit(exit_limit), SIGHUP);

    peer.settle();
    EXPECT_EQ(peer.requests().size(), requests_when_stopped) << "the terminal was taken again";
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
    EXPECT_EQ(peer.kitty_flags_stack(), flags{});
    EXPECT_FALSE(peer.focus_reporting());
}

INSTANTIATE_TEST_SUITE_P(terminals, suspending,
                         ::testing::Values(terminal_kind::kitty, terminal_kind::legacy),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

class closing : public keyboard_terminal, public ::testing::WithParamInterface<bool> {};

// A closed terminal window: there is nothing left to put back, and no button
// to wait for, whether or not the hang-up signal gets through.
TEST_P(closing, the_terminal_ends_the_program_within_a_second) {
    const bool hang_up_ignored = GetParam();
    peer_options options = terminal_of(terminal_kind::kitty);
    options.ignore_hangup = hang_up_ignored;
    ASSERT_NO_FATAL_FAILURE(start(options));
    peer.close_terminal();
    const int status = peer.wait_exit(1s);
    ASSERT_NE(status, -1) << "still running a second after the terminal closed";
    if (hang_up_ignored) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(hang_up, closing, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ignored" : "by_default");
});

// ---- A whole registration ------------------------------------------------------

struct registration_case {
    const char* name;
    terminal_kind kind;
    friend void PrintTo(const registration_case& c, std::ostream* os) { *os << c.name; }
};

class registering : public keyboard_terminal,
                    public ::testing::WithParamInterface<registration_case> {};

// Units, tens, hundreds. A five shows a press counted twice: ten presses
// make the entry malformed.
constexpr int code_digits[] = {1, 2, 5};

TEST_P(registering, a_code_entered_twice_closes_the_lock) {
    ASSERT_NO_FATAL_FAILURE(start_recorded(terminal_of(GetParam().kind)));
    const std::optional<status_line> entry_start = hold_until_lit_and_release();
    ASSERT_TRUE(entry_start) << "the lamp did not follow the held key";

    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry == 0 ? "first entry" : "confirmation");
        for (int position = 0; position < 3; ++position) {
            SCOPED_TRACE("digit " + std::to_string(position + 1));
            // The prompt: as many short flashes as the digit's position.
            for (int flash = 0; flash <= position; ++flash) {
                const status_line on = next_lamp_change(entry_change_limit);
                ASSERT_TRUE(on.lamp_lit);
                const status_line off = next_lamp_change(entry_change_limit);
                ASSERT_FALSE(off.lamp_lit);
            }
            const status_line window = next_lamp_change(entry_change_limit);
            ASSERT_TRUE(window.lamp_lit);
            std::this_thread::sleep_until(window.at + first_tap_into_window);
            const int digit = code_digits[position];
            // A held key is one press however long it repeats, with key
            // events or without: a one is entered by holding the key.
            if (digit == 1) {
                peer.key_down(key::space);
                std::this_thread::sleep_for(hold_for_a_press);
                peer.key_up(key::space);
            } else {
                for (int press = 0; press < digit; ++press) {
                    peer.tap(key::space);
                    std::this_thread::sleep_for(between_taps);
                }
            }
            const status_line closed = next_lamp_change(entry_change_limit);
            ASSERT_FALSE(closed.lamp_lit);
        }
    }
    // Both entries agree: the lock closes and the lamp acknowledges for a
    // second. A refusal would blink with the lock still open.
    const status_line acknowledged = next_lamp_change(entry_change_limit);
    EXPECT_TRUE(acknowledged.lamp_lit);
    EXPECT_TRUE(acknowledged.lock_closed) << "the code was refused";
    const status_line done = next_lamp_change(entry_change_limit);
    EXPECT_FALSE(done.lamp_lit);
    EXPECT_TRUE(done.lock_closed);

    // The flashes and the windows, as long as the program kept them: the
    // lamp's changes in the dump follow those seen above one for one.
    const vcd_dump dump = interrupt_and_read_dump();
    const std::vector<vcd_change> lamp = changes_of(dump, "lamp");
    std::size_t next = 2;  // past the hold that started the entry
    for (int entry = 0; entry < 2; ++entry) {
        for (int position = 0; position < 3; ++position) {
            SCOPED_TRACE("entry " + std::to_string(entry + 1) + ", digit " + std::to_string(position + 1));
            for (int flash = 0; flash <= position; ++flash, next += 2) {
                ASSERT_LT(next + 1, lamp.size()) << file_text(dump_path);
                EXPECT_LT(lamp[next + 1].at_ms - lamp[next].at_ms, ms(prompt_flash_below))
                    << "a prompt flash, not a window";
            }
            ASSERT_LT(next + 1, lamp.size()) << file_text(dump_path);
            EXPECT_GE(lamp[next + 1].at_ms - lamp[next].at_ms, ms(digit_window - dump_step))
                << "the lamp went out while the window was open";
            next += 2;
        }
    }
    EXPECT_EQ(lamp.size(), next + 2) << "the acknowledgement, and nothing after it";
}

INSTANTIATE_TEST_SUITE_P(terminals, registering,
                         ::testing::Values(registration_case{"kitty", terminal_kind::kitty},
                                           registration_case{"legacy", terminal_kind::legacy}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
