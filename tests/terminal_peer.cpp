/*
 * Plays the terminal for the safe program, which runs on a pseudo-terminal. A reading thread polls
 * the master side and a wake pipe. It records everything the program writes as a transcript,
 * parses carriage-return-ended status lines into a list and a queue of lamp changes, and notes
 * each control-sequence request: focus reporting, the kitty keyboard flag stack, device attributes
 * and cursor position. It answers from an ordered, delayable reply queue and sends autorepeat for
 * a held key. The test's thread types keys and raw bytes straight to the master and blocks on a
 * condition variable until the reader has recorded what it waits for. Every piece of shared state
 * is touched only under one mutex. start may run once per object, and finish, also run by the
 * destructor, stops the program and then joins the reader.
 */
#include "tests/terminal_peer.h"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A keyboard's autorepeat, as most desktops set it.
constexpr auto first_repeat_after = 500ms;
// After the first repeat at 500 ms, a held key repeats every 33 ms.
constexpr auto repeat_every = 33ms;
// How long a tap keeps the key down.
constexpr auto tap_hold = 60ms;
// How long close_terminal waits for the reading thread to report the master closed.
constexpr auto close_limit = 2s;

// The cursor is clamped to 24 rows and 80 columns, and a cursor-position answer reports that
// clamped place.
constexpr int screen_rows = 24;
constexpr int screen_columns = 80;
constexpr int tab_width = 8;
// Parameter bytes of one sequence beyond 64 are dropped; its final byte still ends it.
constexpr std::size_t longest_sequence = 64;
constexpr std::size_t read_chunk = 4096;

// The lit lamp is measured by the option's lamp width, not by wcwidth, so a test can model
// terminals that draw it one or two columns wide.
constexpr char32_t lamp_lit_code_point = U'●';
// A status line reads: margin, lamp, an optional padding space, margin, then the lock text. The
// closed lock begins with a space of its own.
constexpr std::string_view status_margin = "    ";
constexpr std::string_view lamp_lit_text = "●";
constexpr std::string_view lamp_dark_text = "－";
constexpr std::string_view lock_closed_text = " [閉] ";
constexpr std::string_view lock_open_text = "[ 開 ]";

// The answer sent for a primary device-attributes request ("c" or "0c").
constexpr std::string_view attributes_answer = "\x1b[?62;22c";

// The kitty keyboard protocol's progressive enhancement flags.
constexpr int disambiguate_flag = 1;
// Kitty keyboard flag 2 reports repeat and release events; flag 8 sends every key, space included,
// as an escape sequence.
constexpr int event_types_flag = 2;
constexpr int all_keys_as_escapes_flag = 8;
// Kitty encodes modifiers as 1 plus their bits, so 5 means ctrl and 1 means none.
constexpr int ctrl_modifier = 5;  // 1 + ctrl

enum class key_action { press, repeat, release };

// ---- What the terminal sends -------------------------------------------

std::string csi_key(int number, int modifiers, key_action action) {
    // Builds CSI number;modifiers:event u. A repeat adds ":2" and a release ":3". A plain press
    // leaves out the modifier field when it is 1, so space pressed gives "\x1b[32u" and ctrl+c
    // released gives "\x1b[99;5:3u".
    std::string bytes = "\x1b[" + std::to_string(number);
    const std::string modifier = std::to_string(modifiers);
    if (action == key_action::repeat) bytes += ";" + modifier + ":2";
    if (action == key_action::release) bytes += ";" + modifier + ":3";
    if (action == key_action::press && modifiers != 1) bytes += ";" + modifier;
    return bytes + "u";
}

// A key as this terminal sends it under the given kitty flags: a plain
// terminal (or the kitty one with no flags pushed) sends bytes for presses
// and repeats and nothing for a release.
std::string encode(key k, key_action action, int flags) {
    // Without the event-types flag, a repeat is sent as a fresh press and a release is not
    // reported at all.
    const bool event_types = (flags & event_types_flag) != 0;
    if (!event_types && action == key_action::repeat) action = key_action::press;
    const bool reported = event_types || action != key_action::release;
    if (k == key::space) {
        // Space becomes an escape only under the all-keys flag; otherwise it is a plain " ", and
        // its release sends nothing.
        if ((flags & all_keys_as_escapes_flag) != 0)
            return reported ? csi_key(' ', 1, action) : std::string();
        return action == key_action::release ? std::string() : std::string(" ");
    }
    const int number = k == key::ctrl_c ? 'c' : k == key::ctrl_backslash ? '\\' : 'z';
    // Either the disambiguate flag or the all-keys flag turns ctrl keys into escapes.
    if ((flags & (disambiguate_flag | all_keys_as_escapes_flag)) != 0)
        return reported ? csi_key(number, ctrl_modifier, action) : std::string();
    if (action == key_action::release) return std::string();
    return std::string(1, static_cast<char>(number & 0x1f));
}

// ---- What the program sends ----------------------------------------------

int sequence_number(std::string_view digits, int otherwise) {
    // Returns `otherwise` for an empty field or any non-digit byte. The value is capped at 1<<20
    // at each step, so a long run of digits cannot overflow an int.
    if (digits.empty()) return otherwise;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return otherwise;
        value = std::min(value * 10 + (c - '0'), 1 << 20);
    }
    return value;
}

bool parse_status(std::string_view text, status_line& status) {
    // Accepts only a line that matches the layout exactly, for example "    ●    [ 開 ]" as lit and
    // open; any other text drawn is not a status line.
    if (!text.starts_with(status_margin)) return false;
    text.remove_prefix(status_margin.size());
    if (text.starts_with(lamp_lit_text)) {
        status.lamp_lit = true;
        text.remove_prefix(lamp_lit_text.size());
    } else if (text.starts_with(lamp_dark_text)) {
        status.lamp_lit = false;
        text.remove_prefix(lamp_dark_text.size());
    } else {
        return false;
    }
    // The closed lock starts with a space of its own, so a padding space is
    // told only by the length of what follows the lamp.
    for (const bool padded : {false, true}) {
        for (const bool closed : {false, true}) {
            const std::string rest = std::string(padded ? " " : "") + std::string(status_margin) +
                                     std::string(closed ? lock_closed_text : lock_open_text);
            if (text == rest) {
                status.lamp_padded = padded;
                status.lock_closed = closed;
                return true;
            }
        }
    }
    return false;
}

// ---- What the peer remembers ---------------------------------------------

// What was read from the terminal.
struct reading {
    // Every byte the program wrote, escape sequences included.
    std::string transcript;
    std::vector<status_line> statuses;
    // A status goes in here only when its lamp state differs from the last one recorded, so
    // repeated redraws of the same state add nothing.
    std::vector<status_line> lamp_changes;
    // How many lamp changes next_lamp_change has already handed out; each change is returned once.
    std::size_t lamp_changes_taken = 0;
};

// The terminal's modes as the program set them.
struct terminal_modes {
    // The body of every CSI request the program sent, in order, whatever the terminal kind.
    std::vector<std::string> requests;
    std::vector<int> kitty_flags;  // the stack, its top last
    bool focus_reporting = false;

    // With an empty stack, the flags are 0, as for a terminal with none pushed.
    int current_flags() const { return kitty_flags.empty() ? 0 : kitty_flags.back(); }
};

// The key held down, which repeats as a keyboard's does.
struct keyboard {
    bool held = false;
    key held_key = key::space;
    // When the held key sends its next repeat; it is read only while `held` is true.
    peer_time next_repeat;
    // The time of the last key byte actually written, which key_down and key_up return.
    peer_time last_byte;  // of any key
};

struct reply {
    peer_time due;
    std::string bytes;
};

// Answers owed to the program.
struct reply_queue {
    // Kept in order of due time, because add never queues a reply before the one ahead of it.
    std::deque<reply> waiting;
    peer_clock::duration delay{};
    peer_clock::duration attributes_delay{};

    // A terminal answers in order, so a late answer holds back the later ones.
    void add(peer_time at, peer_clock::duration extra, std::string bytes) {
        // For example, a delay of 100 ms on an attributes answer owed at t + 500 ms makes a cursor
        // answer asked at t + 10 ms wait until t + 500 ms as well.
        peer_time due = at + delay + extra;
        if (!waiting.empty()) due = std::max(due, waiting.back().due);
        waiting.push_back(reply{due, std::move(bytes)});
    }
};

// What both threads touch, each only under the peer's lock.
struct shared_state {
    // The pty master; key bytes, raw bytes and replies are all written to it.
    unique_fd master;  // closed by the reading thread when the test asks
    // close_terminal sets `closing`; the reading thread then closes the master and sets
    // `master_closed`. `stopping` ends the reading loop.
    bool closing = false;
    bool master_closed = false;
    bool stopping = false;
    reading read;
    terminal_modes modes;
    keyboard keys;
    reply_queue replies;

    // Writes until all bytes are gone or the master is closed, retrying after EINTR. Any other
    // failure, or a write of zero bytes, ends it with the rest unwritten.
    void write_master(std::string_view bytes) const {
        while (!bytes.empty() && master) {
            const ssize_t n = write(master.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // How long the reading thread may sleep before something falls due;
    // null for as long as no input comes.
    timespec* time_to_next_due(peer_time now, timespec& left) const {
        // The earliest of the first queued reply and the next repeat. With neither pending it
        // returns null, which lets ppoll wait until input or a wake byte.
        peer_time due = peer_time::max();
        if (!replies.waiting.empty()) due = replies.waiting.front().due;
        if (keys.held) due = std::min(due, keys.next_repeat);
        if (due == peer_time::max()) return nullptr;
        // An overdue time is clamped to zero, so ppoll returns at once instead of being handed a
        // negative timeout.
        const auto ns = std::max(std::chrono::nanoseconds(0),
                                 std::chrono::duration_cast<std::chrono::nanoseconds>(due - now));
        left.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
        left.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
        return &left;
    }
};

enum class parse_stage { text, escape, sequence };

// Where the reading thread is in the program's output, and the screen as far
// as the status lines and the cursor probe need it.
struct output_parser {
    // text, escape and sequence track whether the last bytes were plain output, an ESC, or inside
    // a CSI sequence.
    parse_stage stage = parse_stage::text;
    std::string sequence;
    std::string line;  // the status line being drawn
    // The cursor, 1-based, kept only to answer a cursor-position request.
    int row = 1;
    int column = 1;
    // The code point being assembled from a UTF-8 sequence, and how many continuation bytes it
    // still needs.
    char32_t code_point = 0;
    int continuation_bytes = 0;
};

}  // namespace

// All of the peer's state sits behind one pointer. The comments below say which thread may touch
// each part, and under what condition.
struct terminal_peer::state {
    // Set by start before the reading thread runs; only read after.
    peer_options options;
    unique_fd wake_read;
    unique_fd wake_write;

    // The test's thread's alone.
    pty_program process;
    std::thread reader;

    // Both threads', under the lock.
    std::mutex lock;
    std::condition_variable changed;
    shared_state shared;

    // The reading thread's alone.
    output_parser parser;

    // One byte on the pipe makes the reader's ppoll return, so it rereads the shared state and
    // recomputes its timeout. The pipe is non-blocking, so a full pipe cannot stall the caller,
    // and the result of the write is ignored.
    void wake_reader() const {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wake_write.get(), &byte, 1);
    }

    // On the reading thread, under the lock.
    void take_output(const char* bytes, std::size_t length, peer_time at);
    void take_text(unsigned char byte, peer_time at);
    void take_line_end(peer_time at);
    void take_request(const std::string& body, peer_time at);
    void take_kitty_request(std::string_view body, peer_time at);
    int columns_of(char32_t c) const;
    void send_what_is_due(peer_time now);

    void read_loop();
};

// ---- The program's output, on the reading thread -------------------------

void terminal_peer::state::take_kitty_request(std::string_view body, peer_time at) {
    // The body arrives as, for example, ">5u": the marker and the final 'u' are stripped. "?" asks
    // for the current flags; ">" pushes flags masked to the known ones; "<" pops that many
    // entries, 1 by default, never past empty. "=" changes the top entry: mode 1 replaces it, 2
    // adds flags and 3 clears them, so top 1 with "=8;2u" becomes 9.
    std::vector<int>& flags_stack = shared.modes.kitty_flags;
    const char marker = body.front();
    body.remove_prefix(1);
    body.remove_suffix(1);
    if (marker == '?' && body.empty()) {
        shared.replies.add(at, {}, "\x1b[?" + std::to_string(shared.modes.current_flags()) + "u");
    } else if (marker == '>') {
        flags_stack.push_back(sequence_number(body, 0) & options.known_kitty_flags);
    } else if (marker == '<') {
        const int count = sequence_number(body, 1);
        for (int i = 0; i < count && !flags_stack.empty(); ++i) flags_stack.pop_back();
    } else if (marker == '=' && !flags_stack.empty()) {
        const std::size_t split = body.find(';');
        const int flags = sequence_number(body.substr(0, split), 0) & options.known_kitty_flags;
        const int mode =
            split == std::string_view::npos ? 1 : sequence_number(body.substr(split + 1), 1);
        int& top = flags_stack.back();
        top = mode == 1 ? flags : mode == 2 ? (top | flags) : mode == 3 ? (top & ~flags) : top;
    }
}

void terminal_peer::state::take_request(const std::string& body, peer_time at) {
    // Requests are recorded before the silent check, so a terminal that never answers still keeps
    // a log of what it was asked.
    shared.modes.requests.push_back(body);
    if (body == "?1004h") shared.modes.focus_reporting = true;
    if (body == "?1004l") shared.modes.focus_reporting = false;
    if (options.kind == terminal_kind::silent) return;
    if (body == "c" || body == "0c")
        shared.replies.add(at, shared.replies.attributes_delay, std::string(attributes_answer));
    // Answers with the clamped row and column the parser has reached when the request is read.
    if (body == "6n")
        shared.replies.add(at, {}, "\x1b[" + std::to_string(parser.row) + ";" + std::to_string(parser.column) + "R");
    // Only a body of two or more bytes, starting with ?, >, < or = and ending in 'u', is passed
    // on. This guarantees take_kitty_request has a marker and a final byte to strip.
    const bool kitty_shaped = body.size() >= 2 && body.back() == 'u' &&
                              std::string_view("?><=").find(body.front()) != std::string_view::npos;
    if (options.kind == terminal_kind::kitty && kitty_shaped) take_kitty_request(body, at);
}

int terminal_peer::state::columns_of(char32_t c) const {
    // wcwidth returns a negative value for a code point it cannot measure; that is counted as one
    // column.
    if (c == lamp_lit_code_point) return options.lamp_width == lamp_glyph::wide ? 2 : 1;
    const int width = wcwidth(static_cast<wchar_t>(c));
    return width < 0 ? 1 : width;
}

// A carriage return ends each status line: the next one overwrites it.
void terminal_peer::state::take_line_end(peer_time at) {
    // The status carries the time its bytes were read. Fields that parse_status does not set stay
    // false.
    status_line status{false, false, false, at};
    if (parse_status(parser.line, status)) {
        reading& read = shared.read;
        read.statuses.push_back(status);
        if (read.lamp_changes.empty() || read.lamp_changes.back().lamp_lit != status.lamp_lit)
            read.lamp_changes.push_back(status);
    }
    // Cleared whether or not the line parsed, so the next line is read on its own.
    parser.line.clear();
}

void terminal_peer::state::take_text(unsigned char byte, peer_time at) {
    output_parser& p = parser;
    // The column never passes 80; text beyond the edge stays in the line but does not move the
    // cursor.
    const auto advance = [&p](int columns) { p.column = std::min(p.column + columns, screen_columns); };
    if (byte == '\r') {
        take_line_end(at);
        p.column = 1;
    } else if (byte == '\n') {
        // A newline drops a partly drawn line, so only text ended by a carriage return can become
        // a status.
        p.line.clear();
        p.row = std::min(p.row + 1, screen_rows);
    } else if (byte == '\b') {
        p.column = std::max(p.column - 1, 1);
    } else if (byte == '\t') {
        // Moves to the next tab stop: from column 3, (2 / 8) * 8 + 8 + 1 = 9.
        p.column = std::min((p.column - 1) / tab_width * tab_width + tab_width + 1, screen_columns);
    } else if (byte >= 0x20 && byte != 0x7f) {
        // Every printable byte, each byte of a UTF-8 sequence included, goes into the line raw, so
        // parse_status compares UTF-8 text.
        p.line.push_back(static_cast<char>(byte));
        if (byte < 0x80) {
            advance(1);
        } else if ((byte & 0xc0) == 0x80) {
            // A continuation byte adds six bits. The cursor moves only after the last one, and a
            // stray continuation byte with none expected moves nothing.
            p.code_point = (p.code_point << 6) | (byte & 0x3fu);
            if (p.continuation_bytes > 0 && --p.continuation_bytes == 0) advance(columns_of(p.code_point));
        } else {
            // A lead byte fixes the count and keeps its own payload bits: 0xe2 expects 2
            // continuations and keeps 0xe2 & 0x0f = 2.
            p.continuation_bytes = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
            p.code_point = byte & (0x3fu >> p.continuation_bytes);
        }
    }
}

void terminal_peer::state::take_output(const char* bytes, std::size_t length, peer_time at) {
    // The transcript takes the bytes before parsing, so waits on text see sequences too.
    shared.read.transcript.append(bytes, length);
    output_parser& p = parser;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (p.stage) {
        case parse_stage::text:
            if (byte == 0x1b) {
                p.stage = parse_stage::escape;
            } else {
                take_text(byte, at);
            }
            break;
        case parse_stage::escape:
            // After an ESC, only '[' opens a sequence; any other byte is dropped and the parser
            // returns to text.
            p.stage = byte == '[' ? parse_stage::sequence : parse_stage::text;
            p.sequence.clear();
            break;
        case parse_stage::sequence:
            // A byte from 0x40 to 0x7e is the final byte: it ends the sequence and the request is
            // handled with it. An ESC inside a sequence abandons it and starts a new escape.
            if (byte >= 0x40 && byte <= 0x7e) {
                p.sequence.push_back(static_cast<char>(byte));
                take_request(p.sequence, at);
                p.stage = parse_stage::text;
            } else if (byte >= 0x20 && byte < 0x40 && p.sequence.size() < longest_sequence) {
                p.sequence.push_back(static_cast<char>(byte));
            } else if (byte == 0x1b) {
                p.stage = parse_stage::escape;
            }
            break;
        }
    }
}

// ---- The reading thread --------------------------------------------------

void terminal_peer::state::send_what_is_due(peer_time now) {
    // Sends every reply now due, in order, then at most one repeat of the held key per pass.
    std::deque<reply>& waiting = shared.replies.waiting;
    while (!waiting.empty() && waiting.front().due <= now) {
        shared.write_master(waiting.front().bytes);
        waiting.pop_front();
    }
    keyboard& keys = shared.keys;
    if (keys.held && now >= keys.next_repeat) {
        const std::string bytes = encode(keys.held_key, key_action::repeat, shared.modes.current_flags());
        shared.write_master(bytes);
        // Under plain or flag-less encodings a repeat is sent as a press. last_byte moves only
        // when something was written.
        if (!bytes.empty()) keys.last_byte = peer_clock::now();
        // Stepping from the scheduled time keeps repeats on a 33 ms grid. Taking the later of that
        // and now means that after a late wake the next pass sends at most one repeat instead of a
        // burst to catch up.
        keys.next_repeat = std::max(keys.next_repeat + repeat_every, now);
    }
}

void terminal_peer::state::read_loop() {
    // wcwidth answers for the thread's locale; the peer measures UTF-8.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) uselocale(utf8);
    // The lock is held for the whole loop except around ppoll and read, so the test's thread can
    // act while the reader sleeps.
    std::unique_lock guard(lock);
    bool master_readable = true;
    while (!shared.stopping) {
        // The master is closed on this thread, between polls, so it is never closed under a ppoll
        // that is still watching it.
        if (shared.closing) {
            shared.master.reset();
            shared.closing = false;
            shared.master_closed = true;
            changed.notify_all();
        }
        timespec left{};
        timespec* timeout = shared.time_to_next_due(peer_clock::now(), left);
        // poll ignores a negative descriptor, so a master that stopped reading is left out while
        // the wake pipe is still watched.
        pollfd fds[2] = {{master_readable ? shared.master.get() : -1, POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
        guard.unlock();
        // Returns on program output, a wake byte, or when the next reply or repeat falls due.
        ppoll(fds, 2, timeout, nullptr);
        char bytes[read_chunk];
        ssize_t n = 0;
        if (fds[0].revents != 0) {
            n = read(fds[0].fd, bytes, sizeof bytes);
            // Only a slave side closed by everyone ends the input, and the peer
            // keeps one open; stop listening rather than spin all the same.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) master_readable = false;
        }
        // Output is stamped with the time just after it was read, which is the time its status
        // lines carry.
        const peer_time now = peer_clock::now();
        if ((fds[1].revents & POLLIN) != 0) {
            char drained[64];
            // The pipe is non-blocking, so this drains every wake byte and stops. Without it, the
            // next ppoll would return at once.
            while (read(wake_read.get(), drained, sizeof drained) > 0) {
            }
        }
        guard.lock();
        // Parsing happens under the lock, so waiters see the transcript and the statuses of a
        // chunk change together.
        if (n > 0) take_output(bytes, static_cast<std::size_t>(n), now);
        send_what_is_due(peer_clock::now());
        // Wakes every waiter after each pass; each rechecks its own condition.
        changed.notify_all();
    }
    // Locale cleanup happens with the lock released, before the thread ends.
    guard.unlock();
    if (utf8 != static_cast<locale_t>(0)) {
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(utf8);
    }
}

// ---- Starting and ending -------------------------------------------------

terminal_peer::terminal_peer() : state_(std::make_unique<state>()) {}

// The destructor calls finish, so the program and the reader are stopped even when a test returns
// early.
terminal_peer::~terminal_peer() { finish(); }

bool terminal_peer::start(const peer_options& options) {
    state& s = *state_;
    // A second start is refused while a reader thread exists, since the state belongs to one
    // terminal.
    if (s.reader.joinable()) {
        std::fputs("terminal peer: one terminal per object, started once\n", stderr);
        return false;
    }
    s.options = options;
    s.shared.replies.delay = options.reply_delay;

    pty_launch launch;
    launch.program = options.program;
    launch.argv = {"safe"};
    launch.argv.insert(launch.argv.end(), options.arguments.begin(), options.arguments.end());
    // LC_ALL and TERM are removed from the inherited environment and set again from the options.
    // With no term given, the program runs without TERM. Extra variables come last.
    launch.environment = environment_without({"LC_ALL", "TERM"});
    launch.environment.push_back(std::string("LC_ALL=") + options.locale);
    if (options.term != nullptr) launch.environment.push_back(std::string("TERM=") + options.term);
    launch.environment.insert(launch.environment.end(), options.environment.begin(), options.environment.end());
    launch.out = launch.err = options.output_to_pipes ? stream_to::pipe : stream_to::terminal;
    launch.job_control = options.job_control;
    launch.ignore_hangup = options.ignore_hangup;
    launch.typed_ahead = options.typed_ahead;
    if (!s.process.start(launch)) return false;

    s.shared.master = s.process.take_master();
    const int master = s.shared.master.get();
    // Non-blocking, so a full master makes a write return rather than hold the lock indefinitely.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    int wake[2] = {-1, -1};
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "terminal peer: pipe: %s\n", std::strerror(errno));
        return false;
    }
    s.wake_read.reset(wake[0]);
    s.wake_write.reset(wake[1]);
    // The reader starts only after the options, the master and the wake pipe are all set, which is
    // why it may read those without the lock.
    s.reader = std::thread(&state::read_loop, &s);
    return true;
}

void terminal_peer::finish() {
    state& s = *state_;
    // The program is finished first. The reader is then told to stop and woken out of its ppoll
    // before the join, or the join could wait indefinitely.
    s.process.finish();
    if (s.reader.joinable()) {
        {
            const std::lock_guard guard(s.lock);
            s.shared.stopping = true;
        }
        s.wake_reader();
        s.reader.join();
    }
    // The descriptors are closed only after the reader has gone, so none closes under it.
    s.shared.master.reset();
    s.wake_read.reset();
    s.wake_write.reset();
}

// ---- The program and its terminal ----------------------------------------

pid_t terminal_peer::program_pid() const { return state_->process.program_pid(); }
peer_time terminal_peer::started_at() const { return state_->process.started_at(); }
termios terminal_peer::original_modes() const { return state_->process.original_modes(); }
termios terminal_peer::modes_now() const { return state_->process.modes_now(); }

std::string terminal_peer::standard_output() { return read_to_end(state_->process.output()); }
std::string terminal_peer::standard_error() { return read_to_end(state_->process.error()); }

std::string terminal_peer::unread_input() {
    settle();
    return state_->process.unread_input();
}

int terminal_peer::wait_exit(peer_clock::duration limit) { return state_->process.wait_exit(limit); }
bool terminal_peer::wait_stopped(peer_clock::duration limit) { return state_->process.wait_stopped(limit); }
void terminal_peer::continue_job() { state_->process.continue_job(); }

// ---- Typing ----------------------------------------------------------------

peer_time terminal_peer::key_down(key k) {
    // Writes the press and schedules the first repeat 500 ms later. The wake lets the reader
    // shorten its sleep to that time.
    state& s = *state_;
    const std::lock_guard guard(s.lock);
    keyboard& keys = s.shared.keys;
    s.shared.write_master(encode(k, key_action::press, s.shared.modes.current_flags()));
    keys.last_byte = peer_clock::now();
    keys.held = true;
    keys.held_key = k;
    keys.next_repeat = keys.last_byte + first_repeat_after;
    s.wake_reader();
    return keys.last_byte;
}

peer_time terminal_peer::key_up(key k) {
    state& s = *state_;
    const std::lock_guard guard(s.lock);
    keyboard& keys = s.shared.keys;
    // Clearing `held` stops repeats at once. last_byte moves only if the encoding sends a release.
    keys.held = false;
    const std::string bytes = encode(k, key_action::release, s.shared.modes.current_flags());
    if (!bytes.empty()) {
        s.shared.write_master(bytes);
        keys.last_byte = peer_clock::now();
    }
    return keys.last_byte;
}

peer_time terminal_peer::tap(key k) {
    key_down(k);
    // The 60 ms hold is shorter than the first repeat, so a tap sends no repeat.
    std::this_thread::sleep_for(tap_hold);
    return key_up(k);
}

void terminal_peer::send(std::string_view bytes) {
    const std::lock_guard guard(state_->lock);
    state_->shared.write_master(bytes);
}

void terminal_peer::focus_out() {
    state& s = *state_;
    const std::lock_guard guard(s.lock);
    // The focus-out sequence is sent only when the program turned focus reporting on. The held key
    // stops repeating without any release being sent.
    if (s.shared.modes.focus_reporting) s.shared.write_master("\x1b[O");
    s.shared.keys.held = false;
}

void terminal_peer::close_terminal() {
    state& s = *state_;
    std::unique_lock guard(s.lock);
    // The reader closes the master on its next pass. The wait gives up after close_limit, whether
    // or not the master was closed.
    s.shared.closing = true;
    s.wake_reader();
    s.changed.wait_for(guard, close_limit, [&s] { return s.shared.master_closed; });
}

// ---- Answering -------------------------------------------------------------

void terminal_peer::delay_replies(peer_clock::duration delay) {
    const std::lock_guard guard(state_->lock);
    // Applies to replies added from now on; a reply already queued keeps its due time.
    state_->shared.replies.delay = delay;
}

void terminal_peer::delay_attributes_replies(peer_clock::duration delay) {
    const std::lock_guard guard(state_->lock);
    state_->shared.replies.attributes_delay = delay;
}

bool terminal_peer::wait_replies_sent(peer_clock::duration limit) {
    state& s = *state_;
    std::unique_lock guard(s.lock);
    // True once every queued reply has been written; false if the limit ran out first.
    return s.changed.wait_for(guard, limit, [&s] { return s.shared.replies.waiting.empty(); });
}

// ---- What was read -----------------------------------------------------------

std::string terminal_peer::transcript() const {
    const std::lock_guard guard(state_->lock);
    return state_->shared.read.transcript;
}

bool terminal_peer::wait_for_text(std::string_view text, peer_clock::duration limit) {
    state& s = *state_;
    std::unique_lock guard(s.lock);
    // Searches the whole transcript, so text written before the call also counts.
    return s.changed.wait_for(guard, limit,
                              [&] { return s.shared.read.transcript.find(text) != std::string::npos; });
}

std::vector<std::string> terminal_peer::requests() const {
    const std::lock_guard guard(state_->lock);
    return state_->shared.modes.requests;
}

std::vector<int> terminal_peer::kitty_flags_stack() const {
    const std::lock_guard guard(state_->lock);
    return state_->shared.modes.kitty_flags;
}

bool terminal_peer::focus_reporting() const {
    const std::lock_guard guard(state_->lock);
    return state_->shared.modes.focus_reporting;
}

std::vector<status_line> terminal_peer::status_lines() const {
    const std::lock_guard guard(state_->lock);
    return state_->shared.read.statuses;
}

bool terminal_peer::wait_status_lines(std::size_t count, peer_clock::duration limit) {
    state& s = *state_;
    std::unique_lock guard(s.lock);
    return s.changed.wait_for(guard, limit, [&] { return s.shared.read.statuses.size() >= count; });
}

bool terminal_peer::next_lamp_change(peer_clock::duration limit, status_line& change) {
    state& s = *state_;
    reading& read = s.shared.read;
    std::unique_lock guard(s.lock);
    // Hands out the lamp changes in order, each once, waiting up to the limit for one not yet
    // taken.
    if (!s.changed.wait_for(guard, limit, [&] { return read.lamp_changes.size() > read.lamp_changes_taken; }))
        return false;
    change = read.lamp_changes[read.lamp_changes_taken++];
    return true;
}

void terminal_peer::skip_lamp_changes() {
    const std::lock_guard guard(state_->lock);
    // Marks every change recorded so far as taken, so the next call waits for a fresh one.
    state_->shared.read.lamp_changes_taken = state_->shared.read.lamp_changes.size();
}
