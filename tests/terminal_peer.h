// The other end of the safe's terminal: starts the real program on a
// pseudo-terminal and plays the terminal it runs on. It answers the program's
// queries as a kitty, a legacy or a silent terminal would, keeps the kitty
// keyboard flags stack and the focus reporting mode the program asked for,
// types keys with a real keyboard's timing and records every status line
// with the moment it was read.
//
// One object per terminal played. Each has a reading thread of its own that
// reads what the program writes the moment it arrives, and answers on time;
// the methods are called from one other thread, the test's.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty.h"

using peer_clock = pty_clock;
using peer_time = peer_clock::time_point;

enum class terminal_kind {
    kitty,   // answers every query and speaks the kitty keyboard protocol
    legacy,  // answers the attributes and cursor queries, ignores the kitty ones
    silent,  // answers nothing
};

// How many columns the terminal draws "●" in: terminals disagree.
enum class lamp_glyph { narrow, wide };

enum class key { space, ctrl_c, ctrl_backslash, ctrl_z };

// A locale that names English, for cases worded in it: only its name counts,
// so it need not be installed.
inline constexpr char english_locale[] = "en_US.UTF-8";

struct peer_options {
    const char* program = nullptr;
    terminal_kind kind = terminal_kind::kitty;
    // The kitty flags this terminal knows; a push keeps only these bits.
    int known_kitty_flags = 31;
    lamp_glyph lamp_width = lamp_glyph::narrow;
    // LC_ALL: C names no language, and the safe speaks its own Japanese.
    const char* locale = "C.UTF-8";
    // Runs the program as a job of a small shell, in a process group of its
    // own that has the terminal, so that a stop (Ctrl+Z) really stops it.
    bool job_control = false;
    // How late every answer comes, as over a slow remote link.
    peer_clock::duration reply_delay{};
    // Starts the program with SIGHUP ignored, as nohup does.
    bool ignore_hangup = false;
    std::vector<std::string> environment;  // more NAME=value pairs
    // TERM as the program sees it, whatever the tests run under; nullptr
    // leaves it unset.
    const char* term = "xterm-256color";
    std::vector<std::string> arguments;  // after the program's name
    // Typed before the program starts, so that it waits in the terminal's
    // input: whoever takes the terminal over drops it.
    std::string typed_ahead;
    // Standard output and standard error go each to a pipe of its own, read
    // with standard_output() and standard_error(); standard input
    // stays the terminal. Not with job_control.
    bool output_to_pipes = false;
};

// A status line as the program drew it: "    <lamp>    <lock>\r".
struct status_line {
    bool lamp_lit;
    bool lock_closed;
    bool lamp_padded;  // a space after "●", for a terminal that draws it narrow
    peer_time at;      // when it was read from the terminal
};

class terminal_peer {
  public:
    terminal_peer();
    terminal_peer(const terminal_peer&) = delete;
    terminal_peer& operator=(const terminal_peer&) = delete;
    ~terminal_peer();

    // Opens the pseudo-terminal and starts the program on it. False (with the
    // reason on standard error) when that fails. Once per object.
    bool start(const peer_options& options);

    // Kills what is left of the program, stops the reading thread and closes
    // the terminal. Safe to call more than once; the destructor calls it.
    void finish();

    pid_t program_pid() const;
    peer_time started_at() const;

    // The modes the pseudo-terminal had before the program started, and now,
    // as seen through the slave side the peer keeps open.
    termios original_modes() const;
    termios modes_now() const;

    // Keys, encoded as the terminal's current kitty flags say. A held key
    // sends its first autorepeat after 500 ms and then one every 33 ms. Each
    // returns the moment the last byte of that key went out (for a legacy
    // release, which sends nothing: the last autorepeat).
    peer_time key_down(key k);
    peer_time key_up(key k);
    peer_time tap(key k);

    // Bytes typed as they are, as a paste or a hand-made sequence.
    void send(std::string_view bytes);

    // The window loses focus: reported when the program asked for focus
    // events, and a held key sends nothing more.
    void focus_out();

    // Delays every later answer, or every later answer to an attributes
    // query.
    void delay_replies(peer_clock::duration delay);
    void delay_attributes_replies(peer_clock::duration delay);

    // Waits until every answer due has been written.
    bool wait_replies_sent(peer_clock::duration limit);

    // Waits long enough for what either side wrote to reach the other: output
    // written just before the program ended may not have been read yet.
    static void settle() { pty_settle(); }

    // Closes the terminal's master side, as closing a terminal window does.
    void close_terminal();

    // Everything the program wrote, as read.
    std::string transcript() const;
    bool wait_for_text(std::string_view text, peer_clock::duration limit);

    // The control sequences the program sent, in order, without their
    // "ESC [": "?u", "6n", "c", ">11u", "<u", "?1004h" ...
    std::vector<std::string> requests() const;

    std::vector<int> kitty_flags_stack() const;
    bool focus_reporting() const;

    std::vector<status_line> status_lines() const;
    bool wait_status_lines(std::size_t count, peer_clock::duration limit);

    // The lamp's changes, from the first status line on, each taken once:
    // the next change not yet taken, waiting up to limit for it.
    bool next_lamp_change(peer_clock::duration limit, status_line& change);
    // Takes every change seen so far.
    void skip_lamp_changes();

    // With output_to_pipes, what the program wrote to standard output and to
    // standard error, once it has ended.
    std::string standard_output();
    std::string standard_error();

    // Bytes waiting unread on the slave side: what the program left behind
    // for the shell. Reads them away.
    std::string unread_input();

    // The program's raw wait status once it has ended, or -1 when it has not
    // within limit.
    int wait_exit(peer_clock::duration limit);

    // With job control: waits for the program to stop; the shell has taken
    // the terminal back by then. continue_job() gives it back and continues
    // the job, as fg does.
    bool wait_stopped(peer_clock::duration limit);
    void continue_job();

  private:
    struct state;
    std::unique_ptr<state> state_;
};
