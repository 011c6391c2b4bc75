/*
 * Holds the help's paragraphs for POSIX systems: how the button is read from the terminal and how
 * the program ends, which terminals report the space bar's release and so give exact holds, and
 * what each exit status means. The rest of the help is shared with other systems.
 */
#include "program/help_text.h"

// Each paragraph ends in a blank line, so that the options that follow stand apart.
const char platform_help_system[] =
    "Ctrl+C or Ctrl+\\ ends the program and leaves the terminal as it was found;\n"
    "Ctrl+Z suspends it. The button is read from /dev/tty, whatever standard input\n"
    "is. The texts are written in Shift-JIS in a Shift-JIS locale, else in UTF-8.\n"
    "\n"
    "Terminals that speak the kitty keyboard protocol (kitty, foot, Ghostty,\n"
    "Alacritty 0.13 or newer, WezTerm with enable_kitty_keyboard) report the\n"
    "space bar's release, and holds are exact. Elsewhere (xterm, VTE terminals,\n"
    "tmux, screen, the Linux console) the button is inferred from the bytes and\n"
    "the keyboard's repeat: a hold is one press, let go a little before the lamp\n"
    "goes out. With TERM=dumb the safe sends the terminal nothing but the panel.\n"
    "\n";

// Starts at status 1: the lines before it, status 0 included, belong to the shared help.
const char platform_help_exit[] =
    "  1  no terminal to read the button from, or its encoding cannot show the\n"
    "     safe's texts; the help, the version, the timeline or the dump could\n"
    "     not be written, or the scenario not read; or the terminal closed while\n"
    "     its hang-up signal was ignored (nohup)\n"
    "  2  the command line, the scenario or the dump was wrong (a dump with a gap\n"
    "     or with no button wire)\n"
    "  3  the scenario played, and an expectation it states was not met; or the\n"
    "     dump played again, and the replay parted from it\n"
    "Otherwise the safe runs until a signal ends it: Ctrl+C, Ctrl+\\, or the\n"
    "terminal closing.\n";
