// The program's own words around the panel, its help and its messages, in
// the languages built in (translations/*.po), in a table of their own that a
// board's firmware never links.
#pragma once

#include "program/program_texts_table.h"

// The words in the language chosen, English until one is.
const program_texts& program_text();

// Chooses the words of this language, as translations/ names it ("ja");
// a language with no words built in leaves English.
void choose_program_texts(const char* language);
