// The real program's command line, on a pseudo-terminal that the peer plays:
// what each command line prints, where, with which exit status, and that
// help, the version and a refusal leave the terminal exactly as they found
// it, keys typed ahead included.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/terminal_peer.h"

namespace {

using namespace std::chrono_literals;

constexpr auto exit_limit = 3s;
constexpr const char* typed_ahead = "typed ahead";

// What standard output must hold.
enum class shows { help, version, nothing };

struct command_case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_status;
    shows out;
    // The line that names what is refused; standard error holds it and the
    // pointer to the help, or nothing when this is empty.
    std::string refusal;
    friend void PrintTo(const command_case& c, std::ostream* os) { *os << c.name; }
};

// The help tells what the safe is, the button, how to leave, the terminals,
// every option and the exit status.
void expect_help(const std::string& out) {
    EXPECT_TRUE(out.starts_with("Usage: safe [OPTION]...\n")) << out;
    for (const char* part : {"space bar", "Register a code", "Unlock", "Clear the code", "Ctrl+C",
                             "kitty keyboard protocol", "-h, --help", "--version", "--play=FILE",
                             "--vcd=FILE", "how the code\nwas typed", "Exit status"})
        EXPECT_NE(out.find(part), std::string::npos) << "no \"" << part << "\" in\n" << out;
}

peer_options program_with(const std::vector<std::string>& arguments) {
    peer_options options;
    options.locale = english_locale;
    options.program = SAFE_BINARY;
    options.kind = terminal_kind::kitty;
    options.arguments = arguments;
    options.typed_ahead = typed_ahead;
    return options;
}

int run_to_the_end(terminal_peer& peer) {
    const int status = peer.wait_exit(exit_limit);
    peer.settle();
    return status;
}

// Nothing sent, no mode changed, and what was typed ahead still there for the
// shell: taking the terminal over would have flushed it.
void expect_terminal_untouched(terminal_peer& peer) {
    EXPECT_TRUE(same_modes(peer.modes_now(), peer.original_modes()));
    EXPECT_EQ(peer.requests(), std::vector<std::string>{});
    EXPECT_EQ(peer.unread_input(), typed_ahead);
}

class command_line : public ::testing::TestWithParam<command_case> {
  protected:
    terminal_peer peer;
};

TEST_P(command_line, prints_where_it_should_and_leaves_the_terminal_alone) {
    const command_case c = GetParam();
    peer_options options = program_with(c.arguments);
    options.output_to_pipes = true;
    ASSERT_TRUE(peer.start(options));
    const int status = run_to_the_end(peer);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "; the screen:\n" << peer.transcript();
    EXPECT_EQ(WEXITSTATUS(status), c.exit_status);

    const std::string out = peer.standard_output();
    switch (c.out) {
        case shows::help:
            expect_help(out);
            break;
        case shows::version:
            EXPECT_EQ(out, "safe " SAFE_VERSION "\n"
                           "Copyright (C) " SAFE_COPYRIGHT ".\n"
                           "License MIT: <https://opensource.org/licenses/MIT>.\n");
            break;
        case shows::nothing:
            EXPECT_EQ(out, "");
            break;
    }
    EXPECT_EQ(peer.standard_error(),
              c.refusal.empty() ? "" : c.refusal + "\nTry 'safe --help'.\n");

    // The terminal echoes what was typed ahead, and shows nothing else.
    EXPECT_EQ(peer.transcript(), typed_ahead);
    expect_terminal_untouched(peer);
}

INSTANTIATE_TEST_SUITE_P(
    cases, command_line,
    ::testing::Values(
        command_case{"help", {"--help"}, 0, shows::help, ""},
        command_case{"help_short", {"-h"}, 0, shows::help, ""},
        command_case{"help_abbreviated", {"--he"}, 0, shows::help, ""},
        command_case{"help_beats_version", {"--version", "--help"}, 0, shows::help, ""},
        command_case{"help_beats_a_later_version", {"--help", "--version"}, 0, shows::help, ""},
        command_case{"short_help_beats_a_later_version", {"-h", "--version"}, 0, shows::help, ""},
        command_case{"version", {"--version"}, 0, shows::version, ""},
        command_case{"version_abbreviated", {"--vers"}, 0, shows::version, ""},
        command_case{"unknown_long_option", {"--bogus"}, 2, shows::nothing,
                     "safe: unknown option '--bogus'"},
        command_case{"prefix_of_two_options", {"--v"}, 2, shows::nothing,
                     "safe: option '--v' is ambiguous; possibilities: '--version' '--vcd'"},
        command_case{"prefix_of_two_options_with_a_value", {"--v=run.vcd"}, 2, shows::nothing,
                     "safe: option '--v=run.vcd' is ambiguous; possibilities: '--version' '--vcd'"},
        command_case{"unknown_short_option", {"-x"}, 2, shows::nothing,
                     "safe: unknown option -- 'x'"},
        command_case{"unknown_letter_after_help", {"-hx"}, 2, shows::nothing,
                     "safe: unknown option -- 'x'"},
        command_case{"refusal_beats_help", {"--help", "--bogus"}, 2, shows::nothing,
                     "safe: unknown option '--bogus'"},
        command_case{"value_for_an_option_without_one", {"--help=yes"}, 2, shows::nothing,
                     "safe: option '--help' takes no value"},
        command_case{"stray_argument", {"open"}, 2, shows::nothing,
                     "safe: unexpected argument 'open'"},
        command_case{"stray_argument_before_an_option", {"open", "--help"}, 2, shows::nothing,
                     "safe: unexpected argument 'open'"},
        command_case{"option_after_the_end_of_options", {"--", "--help"}, 2, shows::nothing,
                     "safe: unexpected argument '--help'"},
        command_case{"lone_dash", {"-"}, 2, shows::nothing, "safe: unexpected argument '-'"},
        command_case{"dash_bundled_after_a_letter", {"-h-"}, 2, shows::nothing,
                     "safe: unknown option -- '-'"},
        command_case{"play_without_a_file", {"--play"}, 2, shows::nothing,
                     "safe: option '--play' needs a value"},
        command_case{"dump_without_a_file", {"--vcd"}, 2, shows::nothing,
                     "safe: option '--vcd' needs a value"},
        command_case{"help_beats_play", {"--play", "none.scenario", "--help"}, 0, shows::help, ""},
        command_case{"version_beats_play", {"--play=none.scenario", "--version"}, 0, shows::version, ""},
        command_case{"refusal_beats_play", {"--play", "none.scenario", "extra"}, 2, shows::nothing,
                     "safe: unexpected argument 'extra'"}),
    [](const auto& info) { return std::string(info.param.name); });

// On the terminal itself, the help is all that appears: no query, no width
// probe, no mode, not a byte of the panel.
TEST(command_line_on_the_terminal, help_is_all_the_terminal_shows) {
    std::string help;
    {
        terminal_peer piped;
        peer_options options = program_with({"--help"});
        options.output_to_pipes = true;
        ASSERT_TRUE(piped.start(options));
        ASSERT_NE(run_to_the_end(piped), -1);
        help = piped.standard_output();
    }

    terminal_peer peer;
    ASSERT_TRUE(peer.start(program_with({"--help"})));
    const int status = run_to_the_end(peer);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The terminal's driver turns each line feed into CR LF.
    std::string shown = typed_ahead;
    for (const char c : help) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(peer.transcript(), shown);
    expect_terminal_untouched(peer);
    peer.finish();
}

// A help or a version that could not be written (a full disk) is a failure
// the calling script must hear of.
TEST(command_line_output, that_cannot_be_written_fails) {
    for (const char* option : {"--help", "--version"}) {
        const std::string command =
            std::string(SAFE_BINARY) + " " + option + " >/dev/full 2>/dev/null </dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << option;
        EXPECT_EQ(WEXITSTATUS(status), 1) << option;
    }
}

// "--" ends the options and leaves nothing to refuse: the safe runs.
TEST(command_line_on_the_terminal, no_option_after_the_end_of_options_runs_the_safe) {
    terminal_peer peer;
    ASSERT_TRUE(peer.start(program_with({"--"})));
    EXPECT_TRUE(peer.wait_for_text("    --     OPEN \r", exit_limit)) << peer.transcript();
    peer.finish();
}

}  // namespace
