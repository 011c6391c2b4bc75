// The POSIX terminal's side of the seam: each function keeps the contract of
// its namesake in platform/platform.h. The waits are the shared ones
// (platform/button/waits.h), driven by the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/report.h"
#include "platform/text/text_encoding.h"

void posix_choose_text_encoding();
// Where the encoding is not UTF-8, the codeset the texts are converted to:
// code page 932, or the locale's own (nl_langinfo(CODESET)).
void posix_convert_to(output_encoding encoding, const char* codeset);
// The languages the locale's environment asks for (platform_languages()).
const char* posix_languages();
platform_report posix_start();
void posix_write(const char* bytes, std::size_t length);
text_form posix_output_text_form();
void posix_panel_drawn(int lamp_lit, int lock_closed);
platform_report posix_open_dump(const char* path, const char* version, report_words words);
platform_report posix_open_scenario(const char* path, const char* version, report_words words);
std::FILE* posix_open_file(const char* path, platform_report& report);
platform_report posix_keep_files(const char*& path);
void posix_drop_files();
int posix_output_named(const char* path);
void posix_say_broken_pipes();

// A report of fault, with the system's words for errno_value.
platform_report posix_report(platform_fault fault, int errno_value);
