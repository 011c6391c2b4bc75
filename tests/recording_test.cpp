// The recorder of a run, fed by hand and written into memory: what a way out
// leaves in the dump.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "waveform/recording.h"
#include "tests/vcd_reader.h"

namespace {

std::string written;

void into_memory(const char* bytes, std::size_t length) { written.append(bytes, length); }

constexpr std::int64_t start_us = 5'000'000;

// Each test starts the recorder once: it is made for one run per process,
// and every test runs in a process of its own.
TEST(recording, keeps_a_press_and_its_release_taken_in_one_millisecond_apart) {
    recording_start(into_memory, "test");
    recording_panel(false, false, start_us);
    // A console that reports a typed key as a down and an up at once.
    recording_button(true, start_us + 1'000'200, no_release_due_us);
    recording_button(false, start_us + 1'000'200, no_release_due_us);
    recording_panel(true, false, start_us + 1'000'900);
    recording_finish(start_us + 3'000'000);
    recording_finish(start_us + 4'000'000);  // a second way out changes nothing

    vcd_dump dump;
    std::string why;
    ASSERT_TRUE(read_vcd(written, dump, why)) << why << "\n" << written;
    EXPECT_EQ(changes_of(dump, "button"),
              (std::vector<vcd_change>{{1000, "button", true}, {1001, "button", false}}));
    EXPECT_EQ(changes_of(dump, "lamp"), (std::vector<vcd_change>{{1001, "lamp", true}}));
    EXPECT_EQ(dump.last_time_ms, 3000);
}

}  // namespace
