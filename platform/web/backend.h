// The web page's side of the seam: each function keeps the contract of its
// namesake in platform/platform.h, with the page's keyboard and pointer for
// the button and its document for the terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/backend.h"
#include "platform/report.h"
#include "platform/text/text_encoding.h"

void web_choose_text_encoding();
platform_report web_start();
// The shared query (platform/button/waits.h), and what the page does with
// its answer.
int web_button_query();
void web_write(const char* bytes, std::size_t length);
text_form web_output_text_form();
void web_panel_drawn(int lamp_lit, int lock_closed);
platform_report web_open_dump(const char* path, const char* version, report_words words);
