// The Windows program in a real console. safe.exe runs as a child of this
// test and shares its console: the test puts key and focus records into the
// console's input buffer, as the keyboard would, and reads the status line
// back from the screen buffer.
//
// Under Wine the console exists only when the program is started on a
// terminal, so this test runs on a pseudo-terminal. Wine's console draws
// every character one column wide, "開" too, and the test reads characters,
// not columns.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/japanese_texts.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr auto start_limit = 5s;
// The main loop polls the button once a second.
constexpr auto press_to_lamp_limit = 1500ms;
constexpr auto release_to_dark_limit = 200ms;
constexpr auto exit_limit = 5s;
constexpr auto digit_window = 5s;
constexpr auto first_tap_into_window = 400ms;
constexpr auto between_taps = 300ms;
constexpr auto tap_length = 50ms;
// The longest the lamp stays unchanged during a code entry is five seconds.
constexpr auto entry_change_limit = 7s;
constexpr auto autorepeat = 33ms;

constexpr DWORD control_c_exit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// Inheritable, so the safe can be given them as its standard handles.
HANDLE open_console(const wchar_t* name) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

HANDLE console_in() {
    static const HANDLE in = open_console(L"CONIN$");
    return in;
}

HANDLE console_out() {
    static const HANDLE out = open_console(L"CONOUT$");
    return out;
}

void put(const INPUT_RECORD& record) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(console_in(), &record, 1, &written));
    ASSERT_EQ(written, 1u);
}

INPUT_RECORD key_record(WORD virtual_key, wchar_t character, bool down) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    r.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, 0));
    r.Event.KeyEvent.uChar.UnicodeChar = character;
    return r;
}

void space_down() { put(key_record(VK_SPACE, L' ', true)); }
void space_up() { put(key_record(VK_SPACE, L' ', false)); }

void focus(bool set) {
    INPUT_RECORD r{};
    r.EventType = FOCUS_EVENT;
    r.Event.FocusEvent.bSetFocus = set ? TRUE : FALSE;
    put(r);
}

void tap() {
    space_down();
    std::this_thread::sleep_for(tap_length);
    space_up();
}

// A key held down, as the console reports it: a down record, then a repeated
// down record at the keyboard's autorepeat rate, then the up record.
void hold_with_repeats(std::chrono::milliseconds length) {
    const auto end = clock_type::now() + length;
    space_down();
    while (clock_type::now() < end) {
        std::this_thread::sleep_for(autorepeat);
        space_down();
    }
    space_up();
}

struct panel_state {
    bool shown = false;
    bool lit = false;
    bool closed = false;
};

// The row the cursor is on: the status line ends in a carriage return, so it
// is the one the safe rewrites.
std::wstring status_row() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out(), &info)) return {};
    wchar_t row[64];
    DWORD read = 0;
    const COORD start{0, info.dwCursorPosition.Y};
    ReadConsoleOutputCharacterW(console_out(), row, 64, start, &read);
    return std::wstring(row, read);
}

// The Japanese panel, or the English one of a test that reads the program's
// English words.
panel_state panel() {
    const std::wstring row = status_row();
    const auto has = [&](const wchar_t* text) { return row.find(text) != std::wstring::npos; };
    panel_state s;
    s.lit = has(L"\u25CF") || has(L" ON ");
    const bool dark = has(L"\uFF0D") || has(L" -- ");
    s.closed = has(L"\u9589") || has(L"CLOSED");
    const bool open = has(L"\u958B") || has(L"OPEN");
    s.shown = (s.lit || dark) && (s.closed || open);
    return s;
}

std::string utf8(const std::wstring& text) {
    char bytes[256];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes,
                                      sizeof bytes, nullptr, nullptr);
    return std::string(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string in_code_page(UINT code_page, const std::string& utf8_text) {
    std::wstring wide(utf8_text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
        CP_UTF8, 0, utf8_text.data(), static_cast<int>(utf8_text.size()), wide.data(),
        static_cast<int>(wide.size()))));
    std::string bytes(wide.size() * 2, '\0');
    bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(
        code_page, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
        static_cast<int>(bytes.size()), nullptr, nullptr)));
    return bytes;
}

template <typename condition>
bool within(clock_type::duration limit, condition holds) {
    const auto end = clock_type::now() + limit;
    for (;;) {
        if (holds()) return true;
        if (clock_type::now() >= end) return false;
        std::this_thread::sleep_for(1ms);
    }
}

bool lamp_becomes(bool lit, clock_type::duration limit) {
    return within(limit, [&] {
        const panel_state s = panel();
        return s.shown && s.lit == lit;
    });
}

std::wstring safe_path() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1) + L"safe.exe";
}

// The console's input mode as the user's shell would leave it: line input,
// echo, processed input and Quick Edit.
constexpr DWORD shell_input_mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE |
                                   ENABLE_EXTENDED_FLAGS;

DWORD input_mode() {
    DWORD mode = 0;
    GetConsoleMode(console_in(), &mode);
    return mode;
}

DWORD output_mode() {
    DWORD mode = 0;
    GetConsoleMode(console_out(), &mode);
    return mode;
}

struct start_options {
    DWORD flags = 0;
    HANDLE standard_input = nullptr;  // the console's own when null
    HANDLE standard_error = nullptr;
    HANDLE standard_output = nullptr;
    const wchar_t* arguments = L"";
};

// A file in the temporary folder that the safe can be given as a standard
// handle, and that goes when it is closed.
struct temporary_file {
    std::wstring name;
    HANDLE handle = INVALID_HANDLE_VALUE;

    temporary_file() {
        wchar_t directory[MAX_PATH];
        GetTempPathW(MAX_PATH, directory);
        wchar_t path[MAX_PATH];
        GetTempFileNameW(directory, L"saf", 0, path);
        name = path;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                             CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    ~temporary_file() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }

    std::string contents() const {
        const HANDLE reader = CreateFileW(name.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        std::string all;
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(reader, buffer, sizeof buffer, &n, nullptr) && n > 0) all.append(buffer, n);
        CloseHandle(reader);
        return all;
    }
};

// The processor time a process has used so far.
std::chrono::microseconds processor_time(HANDLE process) {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(process, &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
}

class console : public ::testing::Test {
protected:
    PROCESS_INFORMATION safe{};

    static void SetUpTestSuite() {
        // Ctrl+C and Ctrl+Break go to every process on the console; this one
        // stays to check what the safe left behind.
        SetConsoleCtrlHandler(ignore_control, TRUE);
    }

    void SetUp() override {
        ASSERT_NE(console_in(), INVALID_HANDLE_VALUE) << "no console: run this on a terminal";
        ASSERT_TRUE(SetConsoleMode(console_in(), shell_input_mode));
        FlushConsoleInputBuffer(console_in());
        original_input = input_mode();
        original_output = output_mode();
    }

    void TearDown() override {
        if (safe.hProcess != nullptr) {
            if (WaitForSingleObject(safe.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(safe.hProcess, 1);
            CloseHandle(safe.hProcess);
            CloseHandle(safe.hThread);
        }
    }

    void start(const start_options& options = {}) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = options.standard_input != nullptr ? options.standard_input : console_in();
        startup.hStdOutput =
            options.standard_output != nullptr ? options.standard_output : console_out();
        startup.hStdError = options.standard_error != nullptr ? options.standard_error : console_out();
        std::wstring command = L"\"" + safe_path() + L"\" " + options.arguments;
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, options.flags,
                                   nullptr, nullptr, &startup, &safe))
            << "cannot start " << utf8(command);
    }

    void start_and_wait_for_panel(const start_options& options = {}) {
        start(options);
        ASSERT_TRUE(lamp_becomes(false, start_limit))
            << "no status line; the cursor's row reads \"" << utf8(status_row()) << '"';
    }

    DWORD exit_status() {
        if (WaitForSingleObject(safe.hProcess, static_cast<DWORD>(exit_limit / 1ms)) != WAIT_OBJECT_0)
            return STILL_ACTIVE;
        DWORD status = 0;
        GetExitCodeProcess(safe.hProcess, &status);
        return status;
    }

    // Taps each digit's presses into its window as the lamp opens it. Digits
    // count units first.
    void enter_code(const std::vector<int>& presses) {
        for (int count : presses) {
            wait_for_window();
            std::this_thread::sleep_for(first_tap_into_window);
            for (int i = 0; i < count; ++i) {
                tap();
                std::this_thread::sleep_for(between_taps);
            }
            ASSERT_TRUE(lamp_becomes(false, digit_window)) << "the window did not close";
        }
    }

    // A window is the lamp lit for longer than any blink.
    void wait_for_window() {
        for (;;) {
            ASSERT_TRUE(lamp_becomes(true, entry_change_limit)) << "no window opened";
            if (!lamp_becomes(false, 500ms)) return;
        }
    }

    DWORD original_input = 0;
    DWORD original_output = 0;

private:
    static BOOL WINAPI ignore_control(DWORD) { return TRUE; }
};

TEST_F(console, shows_the_panel_and_takes_the_console_out_of_line_input) {
    start_and_wait_for_panel();
    EXPECT_FALSE(panel().closed);
    const DWORD mode = input_mode();
    EXPECT_EQ(mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
    EXPECT_NE(mode & ENABLE_PROCESSED_INPUT, 0u) << "Ctrl+C must still reach the handler";
    EXPECT_EQ(mode & ENABLE_QUICK_EDIT_MODE, 0u) << "a click would freeze the safe";
}

// The locale's variables name the language on Windows too, before the
// user's display language; the English panel is as wide as the Japanese.
TEST_F(console, shows_the_english_panel_where_the_locale_names_english) {
    wchar_t kept[64] = L"";
    const bool had = GetEnvironmentVariableW(L"LC_ALL", kept, 64) > 0;
    ASSERT_TRUE(SetEnvironmentVariableW(L"LC_ALL", L"en_US.UTF-8"));
    start();
    SetEnvironmentVariableW(L"LC_ALL", had ? kept : nullptr);
    const auto until = std::chrono::steady_clock::now() + start_limit;
    while (status_row().rfind(L"    --     OPEN ", 0) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(utf8(status_row()).substr(0, 16), "    --     OPEN ");
}

TEST_F(console, lights_the_lamp_while_the_key_is_held_and_darkens_it_on_release) {
    start_and_wait_for_panel();
    space_down();
    ASSERT_TRUE(lamp_becomes(true, press_to_lamp_limit));
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(panel().lit) << "the key is still down";
    space_up();
    EXPECT_TRUE(lamp_becomes(false, release_to_dark_limit));
}

TEST_F(console, takes_repeated_down_records_for_one_hold) {
    start_and_wait_for_panel();
    space_down();
    ASSERT_TRUE(lamp_becomes(true, press_to_lamp_limit));
    const auto end = clock_type::now() + 800ms;
    bool stayed_lit = true;
    while (clock_type::now() < end) {
        std::this_thread::sleep_for(autorepeat);
        space_down();
        stayed_lit = stayed_lit && panel().lit;
    }
    EXPECT_TRUE(stayed_lit);
    space_up();
    EXPECT_TRUE(lamp_becomes(false, release_to_dark_limit));
}

TEST_F(console, lets_go_of_a_held_key_when_the_window_loses_the_focus) {
    start_and_wait_for_panel();
    space_down();
    ASSERT_TRUE(lamp_becomes(true, press_to_lamp_limit));
    focus(false);
    EXPECT_TRUE(lamp_becomes(false, release_to_dark_limit));
}

TEST_F(console, ignores_other_keys) {
    start_and_wait_for_panel();
    put(key_record('A', L'a', true));
    put(key_record('A', L'a', false));
    put(key_record(VK_RETURN, L'\r', true));
    put(key_record(VK_RETURN, L'\r', false));
    EXPECT_FALSE(lamp_becomes(true, press_to_lamp_limit));
}

// Registers 703 by taps, then confirms it with the first press of its 3 a
// hold with repeats: the safe locks only if both entries agree, so a repeat
// taken for a press would show.
TEST_F(console, locks_after_a_code_registered_twice_by_key_records) {
    start_and_wait_for_panel();
    tap();
    enter_code({3, 0, 7});
    wait_for_window();
    std::this_thread::sleep_for(first_tap_into_window);
    hold_with_repeats(600ms);
    std::this_thread::sleep_for(between_taps);
    tap();
    std::this_thread::sleep_for(between_taps);
    tap();
    ASSERT_TRUE(lamp_becomes(false, digit_window));
    enter_code({0, 7});
    EXPECT_TRUE(within(entry_change_limit, [] { return panel().closed; }));
}

// The status line is rewritten in place: whatever the console's widths, the
// dark line after the lamp has been lit is the dark line before it.
TEST_F(console, rewrites_the_status_line_without_leaving_anything_behind) {
    start_and_wait_for_panel();
    const std::wstring before = status_row();
    space_down();
    ASSERT_TRUE(lamp_becomes(true, press_to_lamp_limit));
    space_up();
    ASSERT_TRUE(lamp_becomes(false, release_to_dark_limit));
    EXPECT_EQ(utf8(status_row()), utf8(before));
}

TEST_F(console, uses_no_processor_time_while_it_waits) {
    start_and_wait_for_panel();
    const auto used = processor_time(safe.hProcess);
    std::this_thread::sleep_for(3s);
    EXPECT_LT(processor_time(safe.hProcess) - used, 50ms) << "over three idle seconds";
}

// A file gets CR LF line ends, and the bytes of the system's ANSI code page
// where that is 932 (Wine started with a Japanese locale), else UTF-8; in
// blocks, so only whole ones are there while the safe runs.
TEST_F(console, writes_a_redirected_output_in_blocks_with_the_systems_encoding) {
    temporary_file output;
    ASSERT_NE(output.handle, INVALID_HANDLE_VALUE);
    start({0, nullptr, nullptr, output.handle});
    std::string written;
    ASSERT_TRUE(within(start_limit, [&] {
        written = output.contents();
        return written.size() >= 1024;
    }));
    EXPECT_EQ(written.size() % 512, 0u);
    std::string guide = "\r\n";
    for (const char* c = guide_text + 1; *c != '\0'; ++c) {
        if (*c == '\n') guide += '\r';
        guide += *c;
    }
    // The run meant to test code page 932 says so, so that a Wine that
    // ignored the locale could not pass it on UTF-8.
    wchar_t expected_code_page[16];
    if (GetEnvironmentVariableW(L"SAFE_EXPECT_ANSI_CODE_PAGE", expected_code_page, 16) > 0) {
        ASSERT_EQ(std::to_wstring(GetACP()), expected_code_page);
    }
    if (GetACP() == 932) guide = in_code_page(932, guide);
    EXPECT_EQ(written.substr(0, 1024), guide.substr(0, 1024));
}

// The dump of a run in the console, and the scenario of its presses:
// written as it runs, and complete once Ctrl+C has ended it.
TEST_F(console, records_the_run_into_a_dump_and_a_scenario_that_ctrl_c_completes) {
    // Only the names: the safe makes the files.
    temporary_file dump;
    CloseHandle(dump.handle);
    dump.handle = INVALID_HANDLE_VALUE;
    temporary_file scenario;
    CloseHandle(scenario.handle);
    scenario.handle = INVALID_HANDLE_VALUE;
    const std::wstring arguments = L"--vcd=\"" + dump.name + L"\" --save-scenario \"" + scenario.name + L"\"";
    start_and_wait_for_panel({0, nullptr, nullptr, nullptr, arguments.c_str()});
    space_down();
    ASSERT_TRUE(lamp_becomes(true, press_to_lamp_limit));
    space_up();
    ASSERT_TRUE(lamp_becomes(false, release_to_dark_limit));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(exit_status(), control_c_exit);
    const std::string vcd = dump.contents();
    EXPECT_NE(vcd.find("$var wire 1 ! button $end"), std::string::npos) << vcd;
    EXPECT_NE(vcd.find("$enddefinitions $end"), std::string::npos);
    // The button went down and up, and the lamp lit and went out again.
    const std::size_t pressed = vcd.find("\n1!");
    const std::size_t lit = vcd.find("\n1\"");
    ASSERT_NE(pressed, std::string::npos) << vcd;
    ASSERT_NE(lit, std::string::npos) << vcd;
    EXPECT_NE(vcd.find("\n0!", pressed), std::string::npos) << vcd;
    EXPECT_NE(vcd.find("\n0\"", lit), std::string::npos) << vcd;
    DeleteFileW(dump.name.c_str());
    // The same press and release, and the end, as a scenario.
    const std::string saved = scenario.contents();
    EXPECT_EQ(saved.rfind("# A run of safe ", 0), 0u) << saved;
    const std::size_t press = saved.find(" press\n");
    ASSERT_NE(press, std::string::npos) << saved;
    const std::size_t release = saved.find(" release\n", press);
    ASSERT_NE(release, std::string::npos) << saved;
    EXPECT_NE(saved.find(" end\n", release), std::string::npos) << saved;
    DeleteFileW(scenario.name.c_str());
}

// A dump into a pipe whose reader holds it open and has stopped reading:
// Ctrl+C still puts every mode back and ends the safe at once, which says on
// standard error that its dump is cut short.
TEST_F(console, ctrl_c_ends_the_program_when_its_dump_is_stalled) {
    const std::wstring name = L"\\\\.\\pipe\\safe-stalled-dump-" + std::to_wstring(GetCurrentProcessId());
    constexpr DWORD pipe_buffer = 512;
    const HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         pipe_buffer, pipe_buffer, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE said_read = nullptr;
    HANDLE said_write = nullptr;
    ASSERT_TRUE(CreatePipe(&said_read, &said_write, &inherit, 0));
    SetHandleInformation(said_read, HANDLE_FLAG_INHERIT, 0);
    const std::wstring arguments = L"--lang en --vcd=" + name;
    start_and_wait_for_panel({0, nullptr, said_write, nullptr, arguments.c_str()});
    CloseHandle(said_write);
    space_down();
    ASSERT_TRUE(lamp_becomes(true, press_to_lamp_limit));
    space_up();
    // Taps enough to fill the pipe's buffer, then a turn of the writer, which
    // stalls on it.
    for (int i = 0; i < 40; ++i) {
        space_down();
        std::this_thread::sleep_for(20ms);
        space_up();
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(exit_status(), control_c_exit);
    EXPECT_EQ(input_mode(), original_input);
    EXPECT_EQ(output_mode(), original_output);
    std::string said;
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(said_read, buffer, sizeof buffer, &n, nullptr) && n > 0) said.append(buffer, n);
    CloseHandle(said_read);
    CloseHandle(pipe);
    EXPECT_NE(said.find(" is cut short: the file took nothing more in time"), std::string::npos) << said;
}

// The dump shows how the code was typed: it is a new file whose access list
// admits only the user who ran the safe, whatever the file it replaced let
// others do.
TEST_F(console, makes_its_dump_a_new_file_that_admits_only_its_user) {
    wchar_t directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    const std::wstring path =
        std::wstring(directory) + L"safe-private-" + std::to_wstring(GetCurrentProcessId()) + L".vcd";
    const HANDLE old_file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(old_file, INVALID_HANDLE_VALUE);
    CloseHandle(old_file);
    const std::wstring arguments = L"--vcd=\"" + path + L"\"";
    start_and_wait_for_panel({0, nullptr, nullptr, nullptr, arguments.c_str()});
    space_down();
    ASSERT_TRUE(lamp_becomes(true, press_to_lamp_limit));
    space_up();
    ASSERT_TRUE(lamp_becomes(false, release_to_dark_limit));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(exit_status(), control_c_exit);

    union {
        SECURITY_DESCRIPTOR descriptor;
        unsigned char bytes[4096];
    } security;
    DWORD needed = 0;
    ASSERT_TRUE(GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, &security.descriptor,
                                 sizeof security.bytes, &needed))
        << GetLastError();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(&security.descriptor, &present, &list, &defaulted));
    ASSERT_TRUE(present && list != nullptr) << "no access list: anyone may open the dump";
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    union {
        TOKEN_USER user;
        unsigned char bytes[256];
    } me;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, me.bytes, sizeof me.bytes, &needed));
    CloseHandle(token);
    // Wine keeps no access list of its own: it shows the file's Unix owner
    // as the user, beside the system itself, which Windows also lets in.
    union {
        SID sid;
        unsigned char bytes[SECURITY_MAX_SID_SIZE];
    } system;
    DWORD system_size = sizeof system.bytes;
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, &system.sid, &system_size));
    bool user_admitted = false;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(list, i, &entry));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        const bool user = EqualSid(sid, me.user.User.Sid) != 0;
        user_admitted = user_admitted || user;
        EXPECT_TRUE(user || EqualSid(sid, &system.sid)) << "entry " << i << " admits someone else";
    }
    EXPECT_TRUE(user_admitted);
    DeleteFileW(path.c_str());
}

// A handle opened on the old file, whoever holds it, never reads the new
// dump: the old file is replaced, or, where the system will not replace a
// file that is open, the dump is refused and the old file left as it was.
TEST_F(console, shows_nothing_new_to_a_handle_on_the_file_it_replaces) {
    wchar_t directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    const std::wstring path =
        std::wstring(directory) + L"safe-replaced-" + std::to_wstring(GetCurrentProcessId()) + L".vcd";
    const std::string before = "last week's dump\n";
    const HANDLE old_file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(old_file, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(old_file, before.data(), static_cast<DWORD>(before.size()), &n, nullptr);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE said_read = nullptr;
    HANDLE said_write = nullptr;
    ASSERT_TRUE(CreatePipe(&said_read, &said_write, &inherit, 0));
    SetHandleInformation(said_read, HANDLE_FLAG_INHERIT, 0);
    const std::wstring arguments = L"--lang en --vcd=\"" + path + L"\"";
    start({0, nullptr, said_write, nullptr, arguments.c_str()});
    CloseHandle(said_write);
    if (WaitForSingleObject(safe.hProcess, static_cast<DWORD>(start_limit / 1ms)) == WAIT_TIMEOUT) {
        space_down();
        ASSERT_TRUE(lamp_becomes(true, press_to_lamp_limit));
        space_up();
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        EXPECT_EQ(exit_status(), control_c_exit);
    } else {
        std::string said;
        char buffer[256];
        while (ReadFile(said_read, buffer, sizeof buffer, &n, nullptr) && n > 0) said.append(buffer, n);
        EXPECT_EQ(exit_status(), 1u);
        EXPECT_EQ(said.find("safe: cannot write "), 0u) << said;
    }
    CloseHandle(said_read);
    std::string seen(256, '\0');
    SetFilePointer(old_file, 0, nullptr, FILE_BEGIN);
    ReadFile(old_file, seen.data(), static_cast<DWORD>(seen.size()), &n, nullptr);
    seen.resize(n);
    CloseHandle(old_file);
    EXPECT_EQ(seen, before);
    DeleteFileW(path.c_str());
}

// Sent to every process on the console, as the keys send them; this test
// ignores them.
struct way_out {
    const char* name;
    DWORD event;
};

class leaving : public console, public ::testing::WithParamInterface<way_out> {};

TEST_P(leaving, ends_with_the_console_programs_status_and_puts_every_mode_back) {
    start_and_wait_for_panel();
    ASSERT_NE(input_mode(), original_input);
    if (!GenerateConsoleCtrlEvent(GetParam().event, 0)) {
        // Wine 8 generates Ctrl+C only; the handler takes Ctrl+Break the same way.
        GTEST_SKIP() << "this console cannot generate the event (error " << GetLastError() << ")";
    }
    EXPECT_EQ(exit_status(), control_c_exit);
    EXPECT_EQ(input_mode(), original_input);
    EXPECT_EQ(output_mode(), original_output);
}

INSTANTIATE_TEST_SUITE_P(
    keys, leaving,
    ::testing::Values(way_out{"ctrl_c", CTRL_C_EVENT}, way_out{"ctrl_break", CTRL_BREAK_EVENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(console, reads_the_button_from_the_console_when_standard_input_is_a_file) {
    temporary_file input;
    ASSERT_NE(input.handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(input.handle, "    \r\n", 6, &written, nullptr);
    SetFilePointer(input.handle, 0, nullptr, FILE_BEGIN);
    start_and_wait_for_panel({0, input.handle});
    space_down();
    EXPECT_TRUE(lamp_becomes(true, press_to_lamp_limit));
    space_up();
    EXPECT_TRUE(lamp_becomes(false, release_to_dark_limit));
}

// A dump naming the very file standard output or standard error was given,
// by its own name, is refused with status 2 before anything is written: the
// file keeps what it held, with the message after it when it is standard
// error.
TEST_F(console, refuses_a_dump_into_its_own_standard_output_or_error) {
    for (const bool as_error : {false, true}) {
        temporary_file output;
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(output.handle, "before\n", 7, &n, nullptr));
        const std::wstring arguments = L"--lang en --vcd=\"" + output.name + L"\"";
        start({0, nullptr, as_error ? output.handle : nullptr, as_error ? nullptr : output.handle,
               arguments.c_str()});
        EXPECT_EQ(exit_status(), 2u) << as_error;
        const std::string kept = output.contents();
        EXPECT_EQ(kept.substr(0, 7), "before\n") << kept;
        if (as_error) {
            EXPECT_NE(kept.find("is where standard error goes"), std::string::npos) << kept;
        } else {
            EXPECT_EQ(kept, "before\n");
        }
        CloseHandle(safe.hProcess);
        CloseHandle(safe.hThread);
        safe = {};
    }
}

TEST_F(console, without_a_console_says_so_and_ends_with_status_1) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    start({DETACHED_PROCESS, nullptr, write_end, nullptr, L"--lang en"});
    CloseHandle(write_end);
    std::string said;
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) said.append(buffer, n);
    CloseHandle(read_end);
    EXPECT_EQ(exit_status(), 1u);
    // Standard error is a text stream: its line feed is written as CR LF.
    EXPECT_EQ(said, "safe: needs a console to read the button from\r\n");
}

}  // namespace
