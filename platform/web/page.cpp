// The calls into the page's script, each a line of JavaScript that hands over
// to the object the script defines (safe_page, in page.js). They sit in one
// file so that the rest of the backend is plain C++.

#include "platform/web/page.h"

#include <emscripten/emscripten.h>


// Asyncify unwinds the program out of js_sleep and rewinds it into the same
// call when the page calls wake_up; the build names js_sleep as the one
// import that may do so.
EM_JS(void, js_sleep, (double deadline_ms, int wake_on_button), {
    Asyncify.handleSleep(function(wake_up) { safe_page.sleep(deadline_ms, wake_on_button !== 0, wake_up); });
});

EM_JS(double, js_now_ms, (), { return performance.now(); });
EM_JS(void, js_found_button_up, (), { safe_page.found_button_up(); });
EM_JS(int, js_next_event, (), { return safe_page.next_event(); });
EM_JS(double, js_event_time, (), { return safe_page.event_time(); });
EM_JS(void, js_put, (const char* utf8, int length, int columns), {
    safe_page.put(UTF8ToString(utf8, length), columns);
});
EM_JS(void, js_show_output, (), { safe_page.show_output(); });
EM_JS(void, js_panel, (int lamp_lit, int lock_closed), { safe_page.panel(lamp_lit !== 0, lock_closed !== 0); });
EM_JS(void, js_language, (char* out, int capacity), { stringToUTF8(safe_page.language(), out, capacity); });
EM_JS(void, js_wave, (int wire, double at_ms, int value), { safe_page.wave(wire, at_ms, value !== 0); });
EM_JS(void, js_dump, (const char* text, int length), { safe_page.dump(UTF8ToString(text, length)); });
EM_JS(void, js_dump_tail, (const char* text, int length), { safe_page.dump_tail(UTF8ToString(text, length)); });

double page_now_ms() { return js_now_ms(); }

void page_sleep(double deadline_ms, bool wake_on_button) { js_sleep(deadline_ms, wake_on_button ? 1 : 0); }

void page_found_button_up() { js_found_button_up(); }

page_event page_next_event(double& at_ms) {
    const int event = js_next_event();
    if (event == static_cast<int>(page_event::none)) return page_event::none;
    at_ms = js_event_time();
    return static_cast<page_event>(event);
}

void page_put(const char* utf8, std::size_t length, int columns) {
    js_put(utf8, static_cast<int>(length), columns);
}

void page_show_output() { js_show_output(); }
void page_panel(bool lamp_lit, bool lock_closed) { js_panel(lamp_lit ? 1 : 0, lock_closed ? 1 : 0); }
const char* page_language() {
    static char language[32];
    js_language(language, sizeof language);
    return language;
}

void page_wave(int wire, double at_ms, bool value) { js_wave(wire, at_ms, value ? 1 : 0); }
void page_dump(const char* text, std::size_t length) { js_dump(text, static_cast<int>(length)); }
void page_dump_tail(const char* text, std::size_t length) { js_dump_tail(text, static_cast<int>(length)); }
