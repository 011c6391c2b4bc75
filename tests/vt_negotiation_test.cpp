// The terminal's start-up exchange, step by step, as a backend runs it: it
// sends what each step gives, feeds the reply byte by byte until the feed
// says the reply is complete (or, from a terminal that says nothing, feeds
// nothing), and asks for the next step.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vt/keyboard.h"
#include "platform/vt/sequences.h"

namespace {

std::string csi(const std::string& body) { return "\x1b[" + body; }

const std::string attributes = csi("?62;22c");

// What a terminal answers to each step that awaits a reply, in order; a
// step past the end of the list hears nothing.
struct negotiation_case {
    const char* name;
    terminal_talk talk;
    std::vector<std::string> replies;
    std::vector<std::string> sent;  // each step's bytes, with '?' after one that awaits a reply
    vt_switched_on on;
    int lamp_columns;
    friend void PrintTo(const negotiation_case& c, std::ostream* os) { *os << c.name; }
};

const std::string ask = std::string(flags_query) + attributes_query;
const std::string ask_with_probe =
    std::string(flags_query) + "\r\u25CF\x1b[6n\r  \r" + attributes_query;
const std::string confirm = std::string(push_key_events) + flags_query + attributes_query;

class vt_negotiation : public ::testing::TestWithParam<negotiation_case> {};

TEST_P(vt_negotiation, sends_each_step_and_switches_on_what_the_replies_allow) {
    const negotiation_case& c = GetParam();
    vt_keyboard_reset();
    std::vector<std::string> sent;
    std::size_t reply = 0;
    for (vt_exchange step = vt_keyboard_negotiate(c.talk); step.send != nullptr;
         step = vt_keyboard_negotiate_next()) {
        ASSERT_LT(sent.size(), 8u) << "the exchange never ends";
        sent.push_back(std::string(step.send) + (step.await_reply ? "?" : ""));
        if (!step.await_reply || reply == c.replies.size()) continue;
        const std::string& bytes = c.replies[reply++];
        bool complete = false;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_FALSE(complete) << "complete before its last byte";
            complete = vt_keyboard_feed(static_cast<unsigned char>(bytes[i])).what ==
                       vt_meaning::kind::reply_complete;
        }
        EXPECT_TRUE(complete) << "the attributes close every reply";
    }
    EXPECT_EQ(sent, c.sent);
    const vt_switched_on on = vt_keyboard_switched_on();
    EXPECT_EQ(on.key_events, c.on.key_events);
    EXPECT_EQ(on.focus_reporting, c.on.focus_reporting);
    EXPECT_EQ(on.answers_attributes, c.on.answers_attributes);
    EXPECT_EQ(vt_keyboard_lamp_columns(), c.lamp_columns);
}

INSTANTIATE_TEST_SUITE_P(
    terminals, vt_negotiation,
    ::testing::Values(
        negotiation_case{"kitty",
                         terminal_talk::queries_and_lamp_width,
                         {csi("?0u") + csi("1;2R") + attributes, csi("?11u") + attributes},
                         {ask_with_probe + "?", confirm + "?", focus_reporting_on},
                         {.key_events = true, .focus_reporting = true, .answers_attributes = true},
                         1},
        // Answers the query, but passes no key events on: the flags read
        // back unset, and the push is popped again.
        negotiation_case{"a_multiplexer_that_drops_key_events",
                         terminal_talk::queries_and_lamp_width,
                         {csi("?0u") + csi("1;3R") + attributes, csi("?0u") + attributes},
                         {ask_with_probe + "?", confirm + "?", pop_key_events, focus_reporting_on},
                         {.key_events = false, .focus_reporting = true, .answers_attributes = true},
                         2},
        negotiation_case{"a_legacy_terminal",
                         terminal_talk::queries,
                         {attributes},
                         {ask + "?", focus_reporting_on},
                         {.key_events = false, .focus_reporting = true, .answers_attributes = true},
                         0},
        negotiation_case{"a_terminal_that_says_nothing",
                         terminal_talk::queries_and_lamp_width,
                         {},
                         {ask_with_probe + "?", focus_reporting_on},
                         {.key_events = false, .focus_reporting = true, .answers_attributes = false},
                         0},
        negotiation_case{"a_dumb_terminal", terminal_talk::nothing, {}, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
