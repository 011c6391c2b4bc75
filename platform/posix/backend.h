// The POSIX terminal's side of the seam: each function keeps the contract of
// its namesake in platform/platform.h. The waits are the shared ones
// (platform/button/waits.h), driven by the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/report.h"

void posix_choose_text_encoding();
platform_report posix_start();
void posix_write(const char* bytes, std::size_t length);
int posix_encode_text(const char* utf8, char* out, std::size_t capacity);
int posix_text_columns(const char* utf8);
void posix_panel_drawn(int lamp_lit, int lock_closed);
platform_report posix_open_dump(const char* path, const char* version, report_words words);
platform_report posix_open_scenario(const char* path, const char* version, report_words words);
int posix_output_named(const char* path);

// A report of fault, with the system's words for errno_value.
platform_report posix_report(platform_fault fault, int errno_value);
