#include "platform/text/languages.h"

#include <cstring>
#include <initializer_list>

namespace {

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

bool names_no_language(const char* locale) {
    return std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 || std::strncmp(locale, "C.", 2) == 0 ||
           std::strncmp(locale, "C@", 2) == 0;
}

// What an entry too long to keep is written as: BCP 47's undetermined
// language, which names none built in. Dropped instead, a long LANG would
// leave an empty list, which says that the locale names no language.
constexpr char undetermined[] = "und";

// The letters of an entry that name its language, before a region, a
// codeset or a modifier ("en" of "en_GB.UTF-8@euro").
std::size_t language_length(const char* entry, const char* end) {
    std::size_t n = 0;
    while (entry + n != end && entry[n] != '_' && entry[n] != '-' && entry[n] != '.' && entry[n] != '@') ++n;
    return n;
}

// Appends the entries of list, each after a colon but the first: whole
// where they fit, else their language alone, else as undetermined; returns
// the new length.
std::size_t append(const char* list, char* out, std::size_t length, std::size_t capacity) {
    while (*list != '\0') {
        const char* end = list;
        while (*end != '\0' && *end != ':') ++end;
        const char* entry = list;
        std::size_t size = static_cast<std::size_t>(end - list);
        const std::size_t colon = length > 0 ? 1 : 0;
        if (length + colon + size >= capacity) {
            size = language_length(list, end);
            if (size == 0 || length + colon + size >= capacity) {
                entry = undetermined;
                size = sizeof undetermined - 1;
            }
        }
        if (size > 0 && length + colon + size < capacity) {
            if (colon != 0) out[length++] = ':';
            for (std::size_t i = 0; i < size; ++i) out[length++] = entry[i];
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
