#include "program/play.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "waveform/vcd.h"
#include "program/scenario_script.h"
#include "platform/virtual/virtual_platform.h"
#include "device/control.h"
#include "program/messages.h"

namespace {

constexpr char standard_input_name[] = "-";
constexpr std::size_t read_chunk = 4096;

// What the program plays, and how far it has got. Times are milliseconds from
// the start screen.
scenario_script script;
vp::ms origin = 0;
bool started = false;
bool shown_lamp = false;
bool shown_lock = false;
std::size_t next_edge = 0;  // the next of the button's edges to dump
std::FILE* vcd_file = nullptr;
vcd_writer vcd;

bool read_all(std::FILE* in, std::string& text) {
    char chunk[read_chunk];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
    return std::ferror(in) == 0;
}

// The scenario's text; false, having said why, when it cannot be read.
bool read_file(const char* path, std::string& text) {
    if (std::strcmp(path, standard_input_name) == 0) {
        if (read_all(stdin, text)) return true;
        say_error("cannot read standard input: %s", std::strerror(errno));
        return false;
    }
    std::FILE* in = std::fopen(path, "rb");
    const bool read = in != nullptr && read_all(in, text);
    if (!read) say_error("cannot read %s: %s", path, std::strerror(errno));
    if (in != nullptr) std::fclose(in);
    return read;
}

void write_vcd(const char* bytes, std::size_t length) { std::fwrite(bytes, 1, length, vcd_file); }

// The button's edges are the scenario's own, known before the run: each goes
// into the dump before the first panel change that comes after it.
void dump_button_until(vp::ms at) {
    for (;; ++next_edge) {
        const std::size_t hold = next_edge / 2;
        if (hold >= script.holds.size()) return;
        const bool down = next_edge % 2 == 0;
        const vp::ms edge = down ? script.holds[hold].from : script.holds[hold].to;
        if (edge > at) return;
        vcd_set(vcd, edge, vcd_wire::button, down);
    }
}

// "  1.200  dark  open": the lamp's word padded so that the locks line up.
void print_panel(vp::ms at) {
    std::printf("%3" PRId64 ".%03" PRId64 "  %-4s  %s\n", at / 1000, at % 1000, shown_lamp ? "lit" : "dark",
                shown_lock ? "closed" : "open");
}

// The start screen's own status line shows the lock closed for no time at
// all; the timeline begins with what the panel shows once it is up.
void on_panel(vp::ms at, bool lamp_lit, bool lock_closed) {
    at -= origin;
    if (started && (at > script.end || (lamp_lit == shown_lamp && lock_closed == shown_lock))) return;
    shown_lamp = lamp_lit;
    shown_lock = lock_closed;
    if (!started) return;
    print_panel(at);
    if (vcd_file == nullptr) return;
    dump_button_until(at);
    vcd_set(vcd, at, vcd_wire::lamp, lamp_lit);
    vcd_set(vcd, at, vcd_wire::lock, lock_closed);
}

void run() {
    vp::settings s;
    s.keep_record = false;
    s.panel_drawn = on_panel;
    vp::reset(s);
    safe_start_up();
    origin = vp::now();
    for (const scenario_hold& h : script.holds) vp::hold(origin + h.from, origin + h.to);
    int relock_countdown = 0;
    safe_begin(relock_countdown);
    started = true;
    print_panel(0);
    if (vcd_file != nullptr) {
        vcd_begin(vcd, write_vcd, "safe " SAFE_VERSION, false, shown_lamp, shown_lock);
        dump_button_until(0);
    }
    while (vp::now() - origin < script.end) safe_pass(relock_countdown);
    if (vcd_file != nullptr) {
        dump_button_until(script.end);
        vcd_end(vcd, script.end);
    }
}

}  // namespace

int play_scenario(const char* path, const char* vcd_path) {
    std::string text;
    if (!read_file(path, text)) return exit_failure;
    scenario_fault fault;
    if (!read_scenario(text, script, fault)) {
        const char* name = std::strcmp(path, standard_input_name) == 0 ? "(standard input)" : path;
        std::fprintf(stderr, "%s:%d: %s\n", name, fault.line, fault.what.c_str());
        return exit_usage;
    }
    if (vcd_path != nullptr) {
        vcd_file = std::fopen(vcd_path, "wb");
        if (vcd_file == nullptr) {
            say_error("cannot write %s: %s", vcd_path, std::strerror(errno));
            return exit_failure;
        }
    }
    run();
    int status = 0;
    if (vcd_file != nullptr && (std::fclose(vcd_file) != 0)) {
        say_error("cannot write %s", vcd_path);
        status = 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        say_error("cannot write to standard output");
        status = 1;
    }
    return status;
}
