// The seam's functions, answered by the platform chosen at start-up.

#include "platform/platform.h"

#include <cstdio>

#include "platform/backend.h"

namespace {

// Null until platform_use() is called; every function below but platform_write_words dereferences
// it unchecked, so platform_use() must run first.
const platform_backend* active = nullptr;

}  // namespace

void platform_use(const platform_backend& backend) { active = &backend; }

void platform_choose_text_encoding() { active->choose_text_encoding(); }
platform_report platform_start() { return active->start(); }
std::uint32_t platform_tick_ms() { return active->waits.tick_ms(); }
void platform_sleep_seconds(int s) { active->waits.sleep_seconds(s); }
void platform_sleep_until_tick(std::uint32_t tick) { active->waits.sleep_until_tick(tick); }
int platform_button_query() { return active->waits.button_query(); }
void platform_wait_for_button_until(std::uint32_t tick) { active->waits.wait_for_button_until(tick); }
void platform_wait_for_button() { active->waits.wait_for_button(); }
void platform_write(const char* bytes, std::size_t length) { active->write(bytes, length); }

text_form platform_text_form() { return active->output_text_form(); }
// An optional entry left null answers its contract's default: an empty language list here, {} kept
// state below, nothing done for keep, drop_files and say_broken_pipes.
const char* platform_languages() { return active->languages != nullptr ? active->languages() : ""; }
void platform_panel_drawn(int lamp_lit, int lock_closed) { active->panel_drawn(lamp_lit, lock_closed); }

platform_kept platform_kept_state() { return active->kept_state != nullptr ? active->kept_state() : platform_kept{}; }

void platform_keep(platform_kept state) {
    if (active->keep != nullptr) active->keep(state);
}

platform_report platform_open_dump(const char* path, const char* version, report_words words) {
    return active->open_dump(path, version, words);
}

platform_report platform_open_scenario(const char* path, const char* version, report_words words) {
    return active->open_scenario(path, version, words);
}

// A backend without open_file gives the caller a null stream together with a dump_not_writable
// report, so the failure always carries a fault to name.
std::FILE* platform_open_file(const char* path, platform_report& report) {
    if (active->open_file != nullptr) return active->open_file(path, report);
    report = {.fault = platform_fault::dump_not_writable};
    return nullptr;
}

// With no keep_files the report is {}, no fault, and path is left as it was.
platform_report platform_keep_files(const char*& path) {
    return active->keep_files != nullptr ? active->keep_files(path) : platform_report{};
}

void platform_drop_files() {
    if (active->drop_files != nullptr) active->drop_files();
}

void platform_say_broken_pipes() {
    if (active->say_broken_pipes != nullptr) active->say_broken_pipes();
}

// The one wrapper that works before platform_use() and with write_words null, as the POSIX backend
// leaves it: it writes straight through stdio, stream 2 to stderr and any other value to stdout.
void platform_write_words(int stream, const char* bytes, std::size_t length) {
    if (active != nullptr && active->write_words != nullptr) {
        active->write_words(stream, bytes, length);
        return;
    }
    std::fwrite(bytes, 1, length, stream == 2 ? stderr : stdout);
}

int platform_output_named(const char* path) {
    return active->output_named != nullptr ? active->output_named(path) : 0;
}
