#include "tests/terminal_peer.h"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A keyboard's autorepeat, as most desktops set it.
constexpr auto first_repeat_after = 500ms;
constexpr auto repeat_every = 33ms;
// How long a tap keeps the key down.
constexpr auto tap_hold = 60ms;
// The time the kernel takes to move bytes written on one side of the
// pseudo-terminal into the other side's input queue.
constexpr auto input_settle = 50ms;
constexpr auto shell_answer_limit = 2s;

constexpr int screen_rows = 24;
constexpr int screen_columns = 80;
constexpr int tab_width = 8;
constexpr std::size_t longest_sequence = 64;
constexpr std::size_t read_chunk = 4096;

constexpr char32_t lamp_lit_code_point = U'●';
constexpr std::string_view status_margin = "    ";
constexpr std::string_view lamp_lit_text = "●";
constexpr std::string_view lamp_dark_text = "－";
constexpr std::string_view lock_closed_text = " [閉] ";
constexpr std::string_view lock_open_text = "[ 開 ]";

constexpr std::string_view attributes_answer = "\x1b[?62;22c";

// The kitty keyboard protocol's progressive enhancement flags.
constexpr int disambiguate_flag = 1;
constexpr int event_types_flag = 2;
constexpr int all_keys_as_escapes_flag = 8;
constexpr int ctrl_modifier = 5;  // 1 + ctrl

// What the job-control shell tells the test, each a tag and a number.
constexpr char shell_started = 'P';
constexpr char shell_job_stopped = 'S';
constexpr char shell_job_ended = 'X';
constexpr char shell_go_on = 'G';

struct shell_message {
    char tag;
    int value;
};

struct reply {
    peer_time due;
    std::string bytes;
};

enum class parse_stage { text, escape, sequence };
enum class key_action { press, repeat, release };

std::mutex state_lock;
std::condition_variable state_changed;
std::thread reader;

// Set up by peer_start, torn down by peer_finish.
peer_options options;
int master = -1;
int slave = -1;
int wake[2] = {-1, -1};
int shell_messages = -1;
int shell_go = -1;
int output_pipe[2] = {-1, -1};
int error_pipe[2] = {-1, -1};
pid_t child = -1;  // the program, or with job control the shell
pid_t program = -1;
peer_time started;
termios original{};
bool stopping = false;
bool closing = false;
bool master_closed = false;
bool exited = false;
int exit_status = -1;

// The screen as far as the program's status lines and cursor probe need it.
std::string transcript;
parse_stage stage = parse_stage::text;
std::string sequence;
std::string line;
int row = 1;
int column = 1;
char32_t code_point = 0;
int continuation_bytes = 0;

std::vector<std::string> requests;
std::vector<int> flags_stack;
bool focus_reporting = false;
std::vector<status_line> statuses;
std::vector<status_line> lamp_changes;
std::size_t lamp_changes_taken = 0;
std::deque<reply> replies;
peer_clock::duration reply_delay{};
peer_clock::duration attributes_delay{};

bool held = false;
key held_key = key::space;
peer_time next_repeat;
peer_time last_key_byte;

void reset_state() {
    stopping = closing = master_closed = exited = false;
    exit_status = -1;
    child = program = -1;
    transcript.clear();
    stage = parse_stage::text;
    sequence.clear();
    line.clear();
    row = column = 1;
    code_point = 0;
    continuation_bytes = 0;
    requests.clear();
    flags_stack.clear();
    focus_reporting = false;
    statuses.clear();
    lamp_changes.clear();
    lamp_changes_taken = 0;
    replies.clear();
    reply_delay = {};
    attributes_delay = {};
    held = false;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// ---- What the terminal sends -------------------------------------------

int current_flags() { return flags_stack.empty() ? 0 : flags_stack.back(); }

void write_master(std::string_view bytes) {
    while (!bytes.empty() && master >= 0) {
        const ssize_t n = write(master, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void wake_reader() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(wake[1], &byte, 1);
}

std::string csi_key(int number, int modifiers, key_action action) {
    std::string bytes = "\x1b[" + std::to_string(number);
    if (action == key_action::repeat) bytes += ";" + std::to_string(modifiers) + ":2";
    if (action == key_action::release) bytes += ";" + std::to_string(modifiers) + ":3";
    if (action == key_action::press && modifiers != 1) bytes += ";" + std::to_string(modifiers);
    return bytes + "u";
}

// A key as this terminal sends it under the flags now in force: a plain
// terminal (or the kitty one with no flags pushed) sends bytes for presses
// and repeats and nothing for a release.
std::string encode(key k, key_action action) {
    const int flags = current_flags();
    const bool event_types = (flags & event_types_flag) != 0;
    if (!event_types && action == key_action::repeat) action = key_action::press;
    const bool reported = event_types || action != key_action::release;
    if (k == key::space) {
        if ((flags & all_keys_as_escapes_flag) != 0)
            return reported ? csi_key(' ', 1, action) : std::string();
        return action == key_action::release ? std::string() : std::string(" ");
    }
    const int number = k == key::ctrl_c ? 'c' : k == key::ctrl_backslash ? '\\' : 'z';
    if ((flags & (disambiguate_flag | all_keys_as_escapes_flag)) != 0)
        return reported ? csi_key(number, ctrl_modifier, action) : std::string();
    if (action == key_action::release) return std::string();
    return std::string(1, static_cast<char>(number & 0x1f));
}

void queue_reply(peer_time at, peer_clock::duration delay, std::string bytes) {
    // A terminal answers in order, so a late answer holds back the later ones.
    peer_time due = at + reply_delay + delay;
    if (!replies.empty()) due = std::max(due, replies.back().due);
    replies.push_back(reply{due, std::move(bytes)});
}

// ---- What the program sends ----------------------------------------------

int sequence_number(std::string_view digits, int otherwise) {
    if (digits.empty()) return otherwise;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return otherwise;
        value = std::min(value * 10 + (c - '0'), 1 << 20);
    }
    return value;
}

void take_kitty_request(std::string_view body, peer_time at) {
    const char marker = body.front();
    body.remove_prefix(1);
    body.remove_suffix(1);
    if (marker == '?' && body.empty()) {
        queue_reply(at, {}, "\x1b[?" + std::to_string(current_flags()) + "u");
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

void take_request(const std::string& body, peer_time at) {
    requests.push_back(body);
    if (body == "?1004h") focus_reporting = true;
    if (body == "?1004l") focus_reporting = false;
    if (options.kind == terminal_kind::silent) return;
    if (body == "c" || body == "0c") queue_reply(at, attributes_delay, std::string(attributes_answer));
    if (body == "6n")
        queue_reply(at, {}, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R");
    const bool kitty_shaped = body.size() >= 2 && body.back() == 'u' &&
                              std::string_view("?><=").find(body.front()) != std::string_view::npos;
    if (options.kind == terminal_kind::kitty && kitty_shaped) take_kitty_request(body, at);
}

int columns_of(char32_t c) {
    if (c == lamp_lit_code_point) return options.lamp_width == lamp_glyph::wide ? 2 : 1;
    const int width = wcwidth(static_cast<wchar_t>(c));
    return width < 0 ? 1 : width;
}

void advance(int columns) { column = std::min(column + columns, screen_columns); }

bool parse_status(std::string_view text, status_line& status) {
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

// A carriage return ends each status line: the next one overwrites it.
void take_line_end(peer_time at) {
    status_line status{false, false, false, at};
    if (parse_status(line, status)) {
        statuses.push_back(status);
        if (lamp_changes.empty() || lamp_changes.back().lamp_lit != status.lamp_lit)
            lamp_changes.push_back(status);
    }
    line.clear();
}

void take_text(unsigned char byte, peer_time at) {
    if (byte == '\r') {
        take_line_end(at);
        column = 1;
    } else if (byte == '\n') {
        line.clear();
        row = std::min(row + 1, screen_rows);
    } else if (byte == '\b') {
        column = std::max(column - 1, 1);
    } else if (byte == '\t') {
        column = std::min((column - 1) / tab_width * tab_width + tab_width + 1, screen_columns);
    } else if (byte >= 0x20 && byte != 0x7f) {
        line.push_back(static_cast<char>(byte));
        if (byte < 0x80) {
            advance(1);
        } else if ((byte & 0xc0) == 0x80) {
            code_point = (code_point << 6) | (byte & 0x3fu);
            if (continuation_bytes > 0 && --continuation_bytes == 0) advance(columns_of(code_point));
        } else {
            continuation_bytes = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
            code_point = byte & (0x3fu >> continuation_bytes);
        }
    }
}

void take_output(const char* bytes, std::size_t length, peer_time at) {
    transcript.append(bytes, length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (stage) {
        case parse_stage::text:
            if (byte == 0x1b) {
                stage = parse_stage::escape;
            } else {
                take_text(byte, at);
            }
            break;
        case parse_stage::escape:
            stage = byte == '[' ? parse_stage::sequence : parse_stage::text;
            sequence.clear();
            break;
        case parse_stage::sequence:
            if (byte >= 0x40 && byte <= 0x7e) {
                sequence.push_back(static_cast<char>(byte));
                take_request(sequence, at);
                stage = parse_stage::text;
            } else if (byte >= 0x20 && byte < 0x40 && sequence.size() < longest_sequence) {
                sequence.push_back(static_cast<char>(byte));
            } else if (byte == 0x1b) {
                stage = parse_stage::escape;
            }
            break;
        }
    }
}

// ---- The reading thread --------------------------------------------------

void send_what_is_due(peer_time now) {
    while (!replies.empty() && replies.front().due <= now) {
        write_master(replies.front().bytes);
        replies.pop_front();
    }
    if (held && now >= next_repeat) {
        const std::string bytes = encode(held_key, key_action::repeat);
        write_master(bytes);
        if (!bytes.empty()) last_key_byte = peer_clock::now();
        next_repeat = std::max(next_repeat + repeat_every, now);
    }
}

// How long the thread may sleep before something falls due; null for as long
// as no input comes.
timespec* time_to_next_due(peer_time now, timespec& left) {
    peer_time due = peer_time::max();
    if (!replies.empty()) due = replies.front().due;
    if (held) due = std::min(due, next_repeat);
    if (due == peer_time::max()) return nullptr;
    const auto ns = std::max(std::chrono::nanoseconds(0),
                             std::chrono::duration_cast<std::chrono::nanoseconds>(due - now));
    left.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    left.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    return &left;
}

void read_loop() {
    // wcwidth answers for the thread's locale; the peer measures UTF-8.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) uselocale(utf8);
    std::unique_lock guard(state_lock);
    bool master_readable = true;
    while (!stopping) {
        if (closing) {
            close_fd(master);
            closing = false;
            master_closed = true;
            state_changed.notify_all();
        }
        timespec left{};
        timespec* timeout = time_to_next_due(peer_clock::now(), left);
        pollfd fds[2] = {{master_readable ? master : -1, POLLIN, 0}, {wake[0], POLLIN, 0}};
        guard.unlock();
        ppoll(fds, 2, timeout, nullptr);
        char bytes[read_chunk];
        ssize_t n = 0;
        if (fds[0].revents != 0) {
            n = read(fds[0].fd, bytes, sizeof bytes);
            // Only a slave side closed by everyone ends the input, and the peer
            // keeps one open; stop listening rather than spin all the same.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) master_readable = false;
        }
        const peer_time now = peer_clock::now();
        if ((fds[1].revents & POLLIN) != 0) {
            char drained[64];
            while (read(wake[0], drained, sizeof drained) > 0) {
            }
        }
        guard.lock();
        if (n > 0) take_output(bytes, static_cast<std::size_t>(n), now);
        send_what_is_due(peer_clock::now());
        state_changed.notify_all();
    }
    guard.unlock();
    if (utf8 != static_cast<locale_t>(0)) {
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(utf8);
    }
}

// ---- The program and its shell -------------------------------------------

void write_message(int fd, char tag, int value) {
    char message[1 + sizeof value];
    message[0] = tag;
    std::memcpy(message + 1, &value, sizeof value);
    [[maybe_unused]] const ssize_t n = write(fd, message, sizeof message);
}

bool read_message(peer_time deadline, shell_message& message) {
    char bytes[1 + sizeof message.value];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - peer_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{shell_messages, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(shell_messages, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    message.tag = bytes[0];
    std::memcpy(&message.value, bytes + 1, sizeof message.value);
    return true;
}

[[noreturn]] void exec_program(char* const* argv, char* const* envp) {
    dup2(slave, STDIN_FILENO);
    dup2(output_pipe[1] >= 0 ? output_pipe[1] : slave, STDOUT_FILENO);
    dup2(error_pipe[1] >= 0 ? error_pipe[1] : slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) close(slave);
    signal(SIGPIPE, SIG_DFL);
    if (options.ignore_hangup) signal(SIGHUP, SIG_IGN);
    execve(options.program, argv, envp);
    _exit(127);
}

// What an interactive shell does for one foreground job: its own process
// group owns the terminal while it runs; on a stop the shell takes the
// terminal back, and on fg hands it over again and continues the job.
[[noreturn]] void run_job_shell(char* const* argv, char* const* envp, int messages, int go) {
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    const pid_t job = fork();
    if (job < 0) _exit(126);
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(slave, getpid());
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        exec_program(argv, envp);
    }
    setpgid(job, job);
    tcsetpgrp(slave, job);
    write_message(messages, shell_started, job);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(1);
        }
        if (!WIFSTOPPED(status)) {
            write_message(messages, shell_job_ended, status);
            _exit(0);
        }
        tcsetpgrp(slave, getpgrp());
        write_message(messages, shell_job_stopped, WSTOPSIG(status));
        char answer = 0;
        ssize_t n;
        while ((n = read(go, &answer, 1)) < 0 && errno == EINTR) {
        }
        if (n != 1) {
            kill(job, SIGKILL);
            _exit(1);
        }
        tcsetpgrp(slave, job);
        kill(-job, SIGCONT);
    }
}

std::vector<std::string> program_environment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0 && std::strncmp(*entry, "TERM=", 5) != 0)
            environment.emplace_back(*entry);
    environment.push_back(std::string("LC_ALL=") + options.locale);
    if (options.term != nullptr) environment.push_back(std::string("TERM=") + options.term);
    for (const std::string& extra : options.environment) environment.push_back(extra);
    return environment;
}

bool fail(const char* what) {
    std::fprintf(stderr, "terminal peer: %s: %s\n", what, std::strerror(errno));
    return false;
}

void take_exit(int status) {
    exited = true;
    exit_status = status;
}

std::string read_all_there_is(int fd) {
    std::string bytes;
    char chunk[read_chunk];
    for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

}  // namespace

bool peer_start(const peer_options& given) {
    peer_finish();
    reset_state();
    options = given;
    reply_delay = options.reply_delay;
    // A shell that has gone must fail the write that tells it to go on, not
    // kill the test; the program gets the default back before it starts.
    signal(SIGPIPE, SIG_IGN);
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return fail("openpty");
    if (tcgetattr(slave, &original) != 0) return fail("tcgetattr");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
    int messages[2] = {-1, -1};
    int go[2] = {-1, -1};
    if (options.job_control && (pipe2(messages, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0))
        return fail("pipe");
    if (options.output_to_pipes &&
        (pipe2(output_pipe, O_CLOEXEC) != 0 || pipe2(error_pipe, O_CLOEXEC) != 0))
        return fail("pipe");
    // The terminal takes typed keys in, and echoes them, before the program
    // starts.
    if (!options.typed_ahead.empty()) {
        write_master(options.typed_ahead);
        peer_settle();
    }

    // Everything the child needs is made before the fork: no thread runs yet,
    // but the child must not allocate all the same.
    const std::vector<std::string> environment = program_environment();
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>("safe")};
    for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    started = peer_clock::now();
    child = fork();
    if (child < 0) return fail("fork");
    if (child == 0) {
        for (int fd : {master, wake[0], wake[1], messages[0], go[1], output_pipe[0], error_pipe[0]})
            if (fd >= 0) close(fd);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (options.job_control) run_job_shell(argv.data(), envp.data(), messages[1], go[0]);
        exec_program(argv.data(), envp.data());
    }
    // The read ends see the end of the output once the program has ended.
    close_fd(output_pipe[1]);
    close_fd(error_pipe[1]);
    reader = std::thread(read_loop);
    if (!options.job_control) {
        program = child;
        return true;
    }
    close(messages[1]);
    close(go[0]);
    shell_messages = messages[0];
    shell_go = go[1];
    shell_message message{};
    if (!read_message(peer_clock::now() + shell_answer_limit, message) ||
        message.tag != shell_started) {
        std::fputs("terminal peer: the job-control shell did not start the program\n", stderr);
        return false;
    }
    program = message.value;
    return true;
}

void peer_finish() {
    if (program > 0 && !exited) kill(program, SIGKILL);
    if (options.job_control && child > 0) {
        close_fd(shell_go);  // a shell waiting to continue the job kills it
        peer_wait_exit(shell_answer_limit);
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    child = program = -1;
    if (reader.joinable()) {
        {
            const std::lock_guard guard(state_lock);
            stopping = true;
        }
        wake_reader();
        reader.join();
    }
    for (int* fd : {&master, &slave, &wake[0], &wake[1], &shell_messages, &shell_go,
                    &output_pipe[0], &output_pipe[1], &error_pipe[0], &error_pipe[1]})
        close_fd(*fd);
}

pid_t peer_program_pid() { return program; }
peer_time peer_started_at() { return started; }

termios peer_original_modes() { return original; }

termios peer_modes_now() {
    termios now{};
    tcgetattr(slave, &now);
    return now;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

peer_time peer_key_down(key k) {
    const std::lock_guard guard(state_lock);
    write_master(encode(k, key_action::press));
    last_key_byte = peer_clock::now();
    held = true;
    held_key = k;
    next_repeat = last_key_byte + first_repeat_after;
    wake_reader();
    return last_key_byte;
}

peer_time peer_key_up(key k) {
    const std::lock_guard guard(state_lock);
    held = false;
    const std::string bytes = encode(k, key_action::release);
    if (!bytes.empty()) {
        write_master(bytes);
        last_key_byte = peer_clock::now();
    }
    return last_key_byte;
}

peer_time peer_tap(key k) {
    peer_key_down(k);
    std::this_thread::sleep_for(tap_hold);
    return peer_key_up(k);
}

void peer_send(std::string_view bytes) {
    const std::lock_guard guard(state_lock);
    write_master(bytes);
}

void peer_focus_out() {
    const std::lock_guard guard(state_lock);
    if (focus_reporting) write_master("\x1b[O");
    held = false;
}

void peer_delay_replies(peer_clock::duration delay) {
    const std::lock_guard guard(state_lock);
    reply_delay = delay;
}

void peer_delay_attributes_replies(peer_clock::duration delay) {
    const std::lock_guard guard(state_lock);
    attributes_delay = delay;
}

bool peer_wait_replies_sent(peer_clock::duration limit) {
    std::unique_lock guard(state_lock);
    return state_changed.wait_for(guard, limit, [] { return replies.empty(); });
}

void peer_settle() { std::this_thread::sleep_for(input_settle); }

void peer_close_terminal() {
    std::unique_lock guard(state_lock);
    closing = true;
    wake_reader();
    state_changed.wait_for(guard, shell_answer_limit, [] { return master_closed; });
}

std::string peer_transcript() {
    const std::lock_guard guard(state_lock);
    return transcript;
}

bool peer_wait_for_text(std::string_view text, peer_clock::duration limit) {
    std::unique_lock guard(state_lock);
    return state_changed.wait_for(guard, limit,
                                  [&] { return transcript.find(text) != std::string::npos; });
}

std::vector<std::string> peer_requests() {
    const std::lock_guard guard(state_lock);
    return requests;
}

std::vector<int> peer_kitty_flags_stack() {
    const std::lock_guard guard(state_lock);
    return flags_stack;
}

bool peer_focus_reporting() {
    const std::lock_guard guard(state_lock);
    return focus_reporting;
}

std::vector<status_line> peer_status_lines() {
    const std::lock_guard guard(state_lock);
    return statuses;
}

bool peer_wait_status_lines(std::size_t count, peer_clock::duration limit) {
    std::unique_lock guard(state_lock);
    return state_changed.wait_for(guard, limit, [&] { return statuses.size() >= count; });
}

bool peer_next_lamp_change(peer_clock::duration limit, status_line& change) {
    std::unique_lock guard(state_lock);
    if (!state_changed.wait_for(guard, limit,
                                [] { return lamp_changes.size() > lamp_changes_taken; }))
        return false;
    change = lamp_changes[lamp_changes_taken++];
    return true;
}

void peer_skip_lamp_changes() {
    const std::lock_guard guard(state_lock);
    lamp_changes_taken = lamp_changes.size();
}

std::string peer_standard_output() { return read_all_there_is(output_pipe[0]); }
std::string peer_standard_error() { return read_all_there_is(error_pipe[0]); }

std::string peer_unread_input() {
    peer_settle();
    termios modes{};
    if (tcgetattr(slave, &modes) != 0) return {};
    termios reading = modes;
    reading.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    reading.c_cc[VMIN] = 0;
    reading.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &reading);
    std::string unread;
    char bytes[read_chunk];
    for (ssize_t n; (n = read(slave, bytes, sizeof bytes)) > 0;)
        unread.append(bytes, static_cast<std::size_t>(n));
    tcsetattr(slave, TCSANOW, &modes);
    return unread;
}

int peer_wait_exit(peer_clock::duration limit) {
    const peer_time deadline = peer_clock::now() + limit;
    while (!exited && child > 0) {
        if (options.job_control) {
            shell_message message{};
            if (!read_message(deadline, message)) break;
            if (message.tag != shell_job_ended) continue;
            take_exit(message.value);
            waitpid(child, nullptr, 0);
            child = -1;
        } else {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                take_exit(status);
                child = -1;
            } else if (peer_clock::now() >= deadline) {
                break;
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
    }
    return exited ? exit_status : -1;
}

bool peer_wait_stopped(peer_clock::duration limit) {
    if (!options.job_control || exited) return false;
    const peer_time deadline = peer_clock::now() + limit;
    shell_message message{};
    while (read_message(deadline, message)) {
        if (message.tag == shell_job_stopped) return true;
        if (message.tag == shell_job_ended) {
            take_exit(message.value);
            waitpid(child, nullptr, 0);
            child = -1;
            return false;
        }
    }
    return false;
}

void peer_continue() {
    const char go = shell_go_on;
    [[maybe_unused]] const ssize_t n = write(shell_go, &go, 1);
}
