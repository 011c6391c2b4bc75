// The languages a user's environment asks for, by gettext's rule, as
// platform_languages() gives them. Pure code over a getenv of the caller's.
#pragma once

#include <cstddef>

// The locale that names the messages' language is the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty. Where it is C or POSIX
// (C.UTF-8 too) the user names no language, and LANGUAGE is not read, as
// gettext does: "" is written. Otherwise LANGUAGE's list (most wanted first,
// colon-separated) comes first, then the locale's name. Writes the list into
// out, an entry too long for it as its language alone ("en" of a long
// "en_GB.…"), or where even that is too long as "und" (undetermined, which
// names no language built in), and returns out;
// returns nullptr, writing nothing, where none of the three is set: a system
// whose users name a language elsewhere (Windows) asks there.
const char* environment_languages(const char* (*get)(const char* name), char* out, std::size_t capacity);
