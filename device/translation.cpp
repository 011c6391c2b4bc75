/*
 * Picks which built-in translation the panel uses: by exact name, by a tag's language, or from a
 * colon-separated list of wanted languages. An empty list falls back to Japanese, and a list with
 * no match to English; where either is missing, the table's first entry is used. A choice set
 * through choose_translation() wins over the platform's languages. Without one,
 * chosen_translation() reads the platform's languages again on every call.
 */
#include "device/translation.h"

#include <cstring>

#include "platform/platform.h"
#include "device/translation_table.h"

namespace {

constexpr char original_language[] = "ja";
constexpr char fallback_language[] = "en";

const translation* chosen = nullptr;

// Only the tag is lowered, so a table entry written with capitals could never match.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the tag (up to its end) names this language: its letters up to a
// region, a codeset or a modifier ("en_GB.UTF-8@euro", "en-GB"), in any case.
bool names(const char* tag, const char* end, const char* language) {
    // Compares only up to the first separator: "en_GB" against "en" stops at '_' with the name
    // used up, so it matches; "eng" against "en" runs past the name and fails.
    while (tag != end && *tag != '_' && *tag != '-' && *tag != '.' && *tag != '@') {
        if (*language == '\0' || lower(*tag) != *language) return false;
        ++tag;
        ++language;
    }
    return *language == '\0';
}

const translation* built_in(const char* tag, const char* end) {
    for (const translation& each : translation_table) {
        if (names(tag, end, each.language)) return &each;
    }
    return nullptr;
}

// A build with one language (a board's) has only that one to give.
const translation& named_or_first(const char* language) {
    const translation* found = translation_named(language);
    return found != nullptr ? *found : translation_table[0];
}

}  // namespace

int translation_count() { return static_cast<int>(sizeof translation_table / sizeof translation_table[0]); }

const translation& translation_at(int index) { return translation_table[index]; }

const translation* translation_named(const char* language) {
    for (const translation& each : translation_table) {
        const char* a = language;
        const char* b = each.language;
        while (*a != '\0' && *a == *b) ++a, ++b;
        // Both strings must end together, so "e" does not match "en"; case counts here.
        if (*a == '\0' && *b == '\0') return &each;
    }
    return nullptr;
}

const translation* translation_tagged(const char* tag) {
    const char* end = tag + std::strlen(tag);
    // An empty tag finds nothing.
    return end != tag ? built_in(tag, end) : nullptr;
}

const translation& translation_for(const char* languages) {
    if (*languages == '\0') return named_or_first(original_language);
    // For "fr:en_GB:ja", "fr" misses, then "en_GB" returns English before "ja" is looked at; an
    // empty piece, as in "::", is skipped.
    for (const char* tag = languages; *tag != '\0';) {
        const char* end = tag;
        while (*end != '\0' && *end != ':') ++end;
        if (const translation* found = end != tag ? built_in(tag, end) : nullptr) return *found;
        tag = *end == ':' ? end + 1 : end;
    }
    return named_or_first(fallback_language);
}

void choose_translation(const translation* chosen_one) { chosen = chosen_one; }

// With nothing chosen, the answer follows the platform's languages as they are at each call.
const translation& chosen_translation() { return chosen != nullptr ? *chosen : translation_for(platform_languages()); }
