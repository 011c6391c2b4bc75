#include "platform/text/languages.h"

#include <cstring>
#include <initializer_list>

namespace {

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

bool names_no_language(const char* locale) {
    return std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 || std::strncmp(locale, "C.", 2) == 0 ||
           std::strncmp(locale, "C@", 2) == 0;
}

// Appends the entries of list that fit whole, each after a colon but the
// first; returns the new length.
std::size_t append(const char* list, char* out, std::size_t length, std::size_t capacity) {
    while (*list != '\0') {
        const char* end = list;
        while (*end != '\0' && *end != ':') ++end;
        const std::size_t entry = static_cast<std::size_t>(end - list);
        const std::size_t colon = length > 0 ? 1 : 0;
        if (entry > 0 && length + colon + entry < capacity) {
            if (colon != 0) out[length++] = ':';
            for (const char* c = list; c != end; ++c) out[length++] = *c;
        }
        list = *end == ':' ? end + 1 : end;
    }
    out[length] = '\0';
    return length;
}

}  // namespace

const char* environment_languages(const char* (*get)(const char* name), char* out, std::size_t capacity) {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (is_set(get(name))) {
            locale = get(name);
            break;
        }
    }
    if (locale == nullptr || capacity == 0) return nullptr;
    out[0] = '\0';
    if (names_no_language(locale)) return out;
    std::size_t length = 0;
    const char* wanted = get("LANGUAGE");
    if (is_set(wanted)) length = append(wanted, out, length, capacity);
    append(locale, out, length, capacity);
    return out;
}
