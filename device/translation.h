// The panel's texts in the languages built in (translations/*.po), and the
// choice of one. A translation is data: adding a language adds a file there
// and no code.
#pragma once

// One language's texts, in UTF-8, each kept where the table puts it (flash on
// a board). Every translation keeps the layout the status line relies on:
// both lamp texts two columns wide and both lock texts six, so a rewrite
// covers the previous line exactly. The guide begins with a line feed and
// ends without one; the heading brings the blank row and the headings above
// the status line.
struct translation {
    const char* language;  // as the file is named: "ja", "en"
    const char* guide;
    const char* heading;
    const char* lamp_lit;
    const char* lamp_dark;
    const char* lock_closed;
    const char* lock_open;
};

// The languages built in, in the table's order.
int translation_count();
const translation& translation_at(int index);

// The translation of this language ("ja", "en"), or nullptr where none is
// built in.
const translation* translation_named(const char* language);

// The translation of the language a tag or a locale's name names, in any
// case ("EN", "en_US", "ja_JP.UTF-8"), or nullptr where none is built in.
const translation* translation_tagged(const char* tag);

// The translation for a user who wants these languages, most wanted first,
// separated by colons ("fr:en_GB:ja"), each a language tag or a locale's
// name (its language is what counts: "en_GB.UTF-8" and "en-GB" are "en").
// The safe's own Japanese where the user names no language (""); otherwise
// the first one built in, and English where none is, as the language more
// users read than any other the safe could guess.
const translation& translation_for(const char* languages);

// The texts the panel shows from its next start: those chosen outright
// (--lang), or with nullptr, as at first, those the platform's languages ask
// for (platform_languages()).
void choose_translation(const translation* chosen);
const translation& chosen_translation();
