#include "program/program_texts.h"

#include <cstring>

namespace {

// What a user reads where the safe has no words in theirs, as the panel
// chooses.
constexpr char fallback_language[] = "en";

const program_texts* named(const char* language) {
    for (const program_texts& each : program_texts_table)
        if (std::strcmp(each.language, language) == 0) return &each;
    return nullptr;
}

const program_texts* chosen = nullptr;

}  // namespace

const program_texts& program_text() {
    if (chosen == nullptr) chosen = named(fallback_language);
    return chosen != nullptr ? *chosen : program_texts_table[0];
}

void choose_program_texts(const char* language) {
    const program_texts* found = named(language);
    chosen = found != nullptr ? found : named(fallback_language);
}
