# The panel's texts in each language, from translations/<language>.po, made
# into one C++ table at configure time, so that a translator edits a PO file
# and never C++, and a new language is a new file.
#
# A PO file here holds one msgid per text, named as device/translation.h
# names its fields, and its msgstr in quoted pieces. A piece may hold any
# UTF-8 text but a raw quote or backslash; \n, \" and \\ are its escapes,
# which mean the same in C++, so a piece goes into the table as it stands.

set(safe_translation_texts guide heading lamp_lit lamp_dark lock_closed lock_open)
# The page's own words, beside the panel's, which only its script takes: the
# language's name in itself (for the page's switch), the captions of the lamp
# and the lock, and what a screen reader announces as the lock changes.
set(safe_translation_page_texts name page_lamp page_lock page_locked page_unlocked)

# Reads one file's texts into the variables <prefix>_<text>, each a C++
# expression of string literals.
function(safe_read_translation file prefix)
    file(READ ${file} content)
    # A list splits at semicolons, which a text may hold: carry them as a
    # byte no text holds, and give them back as each piece is kept.
    string(ASCII 1 semicolon)
    string(REPLACE ";" "${semicolon}" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(name "")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        string(REGEX REPLACE "\r$" "" line "${line}")
        if(line MATCHES "^msgid \"([a-z_]*)\"$")
            set(name "${CMAKE_MATCH_1}")
            if(NOT name STREQUAL "" AND NOT name IN_LIST safe_translation_texts AND
               NOT name IN_LIST safe_translation_page_texts)
                message(FATAL_ERROR "${file}:${number}: no text is named '${name}' (${safe_translation_texts} ${safe_translation_page_texts})")
            endif()
            set(value "")
            continue()
        endif()
        if(line MATCHES "^(msgstr )?(\"([^\"\\\\]|\\\\[n\"\\\\])*\")$")
            set(piece "${CMAKE_MATCH_2}")
            if(line MATCHES "^msgstr " AND NOT DEFINED value)
                message(FATAL_ERROR "${file}:${number}: a msgstr with no msgid")
            endif()
            if(NOT name STREQUAL "")
                string(REPLACE "${semicolon}" ";" piece "${piece}")
                if(value STREQUAL "")
                    set(value "${piece}")
                else()
                    string(APPEND value "\n        ${piece}")
                endif()
                set(${prefix}_${name} "${value}" PARENT_SCOPE)
            endif()
            continue()
        endif()
        if(line MATCHES "^(#.*)?$")
            continue()
        endif()
        message(FATAL_ERROR "${file}:${number}: not a PO line this table takes (\\n, \\\" and \\\\ are the only escapes): ${line}")
    endforeach()
endfunction()

# Writes header: the table of the languages named (every file of
# translations/ where none is), in the order named; and script, where given,
# the page's words in them, as one JavaScript array (a piece is a JavaScript
# string as it stands too).
function(safe_translations header script)
    set(folder ${PROJECT_SOURCE_DIR}/translations)
    file(GLOB files CONFIGURE_DEPENDS ${folder}/*.po)
    set(languages ${SAFE_LANGUAGES})
    if(NOT languages)
        foreach(file IN LISTS files)
            get_filename_component(language ${file} NAME_WE)
            list(APPEND languages ${language})
        endforeach()
    endif()
    set(table "")
    set(page "")
    foreach(language IN LISTS languages)
        set(file ${folder}/${language}.po)
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "SAFE_LANGUAGES names '${language}', which has no translations/${language}.po")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
        safe_read_translation(${file} text)
        string(APPEND table "    {\n        .language = \"${language}\",\n")
        foreach(name IN LISTS safe_translation_texts)
            if(NOT DEFINED text_${name})
                message(FATAL_ERROR "translations/${language}.po has no text '${name}'")
            endif()
            string(APPEND table "        .${name} =\n        ${text_${name}},\n")
            unset(text_${name})
        endforeach()
        string(APPEND table "    },\n")
        string(APPEND page "    {\n        language: \"${language}\",\n")
        foreach(name IN LISTS safe_translation_page_texts)
            if(NOT DEFINED text_${name})
                message(FATAL_ERROR "translations/${language}.po has no text '${name}'")
            endif()
            # JavaScript joins pieces with a +, where C++ needs nothing.
            string(REPLACE "\"\n        \"" "\" +\n        \"" joined "${text_${name}}")
            string(APPEND page "        ${name}:\n        ${joined},\n")
            unset(text_${name})
        endforeach()
        string(APPEND page "    },\n")
    endforeach()
    if(script)
        file(WRITE ${script}.new
"// The page's words in each language built in, made from translations/*.po
// by cmake/translations.cmake: edit those, not this.
var safe_languages = [
${page}];
")
        configure_file(${script}.new ${script} COPYONLY)
    endif()
    # Written only where it changed, so that a configure rebuilds nothing.
    file(WRITE ${header}.new
"// The panel's texts in each language built in, made from translations/*.po
// by cmake/translations.cmake: edit those, not this.
#pragma once

#include \"device/translation.h\"

inline constexpr translation translation_table[] = {
${table}};
")
    configure_file(${header}.new ${header} COPYONLY)
endfunction()
