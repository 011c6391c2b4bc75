// The Windows console's side of the seam: each function keeps the contract of
// its namesake in platform/platform.h. The waits are the shared ones
// (platform/button/waits.h), driven by the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/report.h"
#include "platform/text/text_encoding.h"

void windows_choose_text_encoding();
// The languages the user asks for (platform_languages()).
const char* windows_languages();
platform_report windows_start();
void windows_write(const char* bytes, std::size_t length);
// The program's help and messages; see write_words in platform/backend.h.
void windows_write_words(int stream, const char* bytes, std::size_t length);
text_form windows_output_text_form();
void windows_panel_drawn(int lamp_lit, int lock_closed);
platform_report windows_open_dump(const char* path, const char* version, report_words words);
platform_report windows_open_scenario(const char* path, const char* version, report_words words);
std::FILE* windows_open_file(const char* path, platform_report& report);
platform_report windows_keep_files(const char*& path);
void windows_drop_files();
int windows_output_named(const char* path);

// A report of fault, with the system's error code as Windows programs show it.
platform_report windows_report(platform_fault fault, unsigned long error);
