#include "program/help_text.h"

const char platform_help_system[] =
    "Ctrl+C or Ctrl+Break ends the program and leaves the console as it was\n"
    "found, as do closing its window, logging off and shutting down. The button\n"
    "is read from the console's own key records, whatever standard input is:\n"
    "keys typed into other windows never count. On a console the texts are\n"
    "written in Unicode; redirected, in code page 932 on a system whose ANSI code\n"
    "page is 932, else in UTF-8.\n"
    "\n"
    "The console window (conhost) reports the space bar's release, and holds are\n"
    "exact; so do Windows Terminal versions that send key releases as they\n"
    "happen. Where the console reports each key as a press and a release at once\n"
    "(Wine), tap the space bar rather than hold it while the lamp is lit for a\n"
    "digit.\n"
    "\n";

const char platform_help_exit[] =
    "  1  no console to read the button from; the help, the version, the timeline\n"
    "     or the dump could not be written, or the scenario not read\n"
    "  2  the command line, the scenario or the dump was wrong (a dump with a gap\n"
    "     or with no button wire)\n"
    "  3  the scenario played, and an expectation it states was not met; or the\n"
    "     dump played again, and the replay parted from it\n"
    "Otherwise the safe runs until Ctrl+C or Ctrl+Break ends it, with the status\n"
    "STATUS_CONTROL_C_EXIT, or its console closes.\n";
