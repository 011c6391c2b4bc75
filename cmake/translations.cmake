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
set(safe_translation_page_texts name page_lamp page_lock page_locked page_unlocked
    page_language_label page_language_title page_button page_space page_lamp_lit page_lamp_dark page_lock_closed page_lock_open page_notice page_wire_button page_wire_lamp page_wire_lock page_strip_label page_strip_caption page_download page_save_scenario page_open page_how page_scenario_strip_label page_scenario_caption page_timeline page_back page_copy_link page_open_another page_link_label page_player_help page_no_webassembly page_stopped page_playing page_scenario_name page_dump_name page_from_link page_cannot_read page_no_power_cut page_does_not_read page_played_to page_replay_keeps page_replay_departs page_no_expectations page_one_met page_all_met page_unmet page_player_cannot_start page_player_stopped page_link_not_encoded page_cannot_save page_listed_first page_listed_all page_link_too_long)
# The program's own words around the panel, its help and its messages, in a
# table of their own (safe_program_texts), which a board's firmware never
# links: its flash holds the panel's texts and nothing more.
set(safe_translation_program_texts
    help_usage help_lit_closed help_dark_open help_counting help_system_posix help_system_windows
    help_play_and_dump option_help option_version option_play option_vcd option_save_scenario
    option_tolerance option_lang help_exit_status help_exit_posix help_exit_windows
    cannot_write_output try_help unknown_letter unknown_option ambiguous_option takes_no_value
    needs_value unexpected_argument lang_not_built_in save_scenario_with_play tolerance_without_play
    dump_is_output dump_is_error scenario_is_output scenario_is_error scenario_is_dump dump_is_scenario
    encoding_cannot_show cannot_read_input cannot_read cannot_write tolerance_range tolerance_for_scenario
    no_terminal no_console no_timer dump_not_writable dump_not_private dump_not_recording
    dump_cut_short dump_stalled dump_has_gaps)
# The board player's words (tests/microbit/play, which reads the files
# itself), beside the program's: nothing built takes them.
set(safe_translation_player_texts
    player_dump player_console_file player_kept_flash player_scenario player_firmware player_hex_image player_standard_input player_is_output player_is_error player_is_input player_is_other_output player_cannot_read_firmware player_not_the_firmware player_not_kept_flash)
# How the button is pressed and the safe ended differs by where the guide is
# shown: a guide that holds {keys} gets the text for its place there.
set(safe_translation_key_texts keys_terminal keys_page keys_board)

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
               NOT name IN_LIST safe_translation_page_texts AND NOT name IN_LIST safe_translation_program_texts AND
               NOT name IN_LIST safe_translation_key_texts AND NOT name IN_LIST safe_translation_player_texts)
                message(FATAL_ERROR "${file}:${number}: no text is named '${name}' (${safe_translation_texts} ${safe_translation_page_texts} ${safe_translation_program_texts} ${safe_translation_key_texts})")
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

# Appends to the C++ table `out` one designated initializer for each text the
# list `names` names, as the language's file read into text_<name> has it.
# A macro, so that it reads and unsets the caller's text_ variables.
macro(safe_append_cxx_texts out names)
    foreach(name IN LISTS ${names})
        if(NOT DEFINED text_${name})
            message(FATAL_ERROR "translations/${language}.po has no text '${name}'")
        endif()
        string(APPEND ${out} "        .${name} =\n        ${text_${name}},\n")
        unset(text_${name})
    endforeach()
endmacro()

# Writes header: the table of the languages named (every file of
# translations/ where none is), in the order named, with the guide for place
# (terminal, page or board); script, where given, the page's words in them,
# as one JavaScript array (a piece is a JavaScript string as it stands too);
# and program_header, where given, the program's words in them.
function(safe_translations header script program_header place)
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
    set(program "")
    foreach(language IN LISTS languages)
        set(file ${folder}/${language}.po)
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "SAFE_LANGUAGES names '${language}', which has no translations/${language}.po")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
        safe_read_translation(${file} text)
        string(APPEND table "    {\n        .language = \"${language}\",\n")
        if(text_guide MATCHES "{keys}")
            if(NOT DEFINED text_keys_${place})
                message(FATAL_ERROR "translations/${language}.po has no text 'keys_${place}' for its guide's {keys}")
            endif()
            string(REGEX REPLACE "^\"(.*)\"$" "\\1" keys "${text_keys_${place}}")
            string(REPLACE "{keys}" "${keys}" text_guide "${text_guide}")
        endif()
        foreach(name IN LISTS safe_translation_key_texts)
            unset(text_${name})
        endforeach()
        safe_append_cxx_texts(table safe_translation_texts)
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
        string(APPEND program "    {\n        .language = \"${language}\",\n")
        safe_append_cxx_texts(program safe_translation_program_texts)
        string(APPEND program "    },\n")
    endforeach()
    if(program_header)
        set(fields "")
        set(members "")
        foreach(name IN LISTS safe_translation_program_texts)
            string(APPEND fields "    const char* ${name};\n")
            string(APPEND members "    &program_texts::${name},\n")
        endforeach()
        file(WRITE ${program_header}.new
"// The program's words in each language built in, made from translations/*.po
// by cmake/translations.cmake: edit those, not this.
#pragma once

struct program_texts {
    const char* language;
${fields}};

inline constexpr program_texts program_texts_table[] = {
${program}};

// Every text of a language, for what holds each of them.
inline constexpr const char* program_texts::*program_text_fields[] = {
${members}};
")
        configure_file(${program_header}.new ${program_header} COPYONLY)
    endif()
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
