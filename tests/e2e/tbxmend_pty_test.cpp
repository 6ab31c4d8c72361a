// tbxmend and the terminal demo on a real terminal (a pseudo-terminal read by libvterm): the
// signals at the prompts, keys sent in bursts, Esc during a smart key and the stop signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/latin1_locale.h"
#include "tests/support/process_state.h"
#include "tests/support/pty_program.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

#ifdef TBX_HAVE_VTERM

constexpr const char* F10 = "\x1b[21~";
constexpr const char* LEFT = "\x1b[D";
// The terminal column (0-based) of the last character of the path answer.
constexpr int ANSWER_END_COLUMN = 72;
constexpr size_t RECORD_LENGTH = 214;  // of the sample database, carriage return included

// A scratch directory holding the sample database.
class TbxmendPty : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = scratch_.str();
        for (const char* ext : {".HDR", ".DTA", ".INX"})
            fs::copy_file(std::string(TBX_SOURCE_DIR) + "/examples/CLIENTS" + ext,
                          dir_ / (std::string("CLIENTS") + ext));
    }
    PtyOptions tbxmend(std::vector<std::string> env = {}) const {
        PtyOptions options;
        options.argv = {std::string(TBX_BINARY_DIR) + "/tbxmend"};
        options.env = std::move(env);
        options.env.push_back("-COMSPEC");
        options.dir = dir_.string();
        return options;
    }

    ScratchFolder scratch_{"pty"};
    fs::path dir_;
};

// The run ended with status 0 and the terminal is as it was: normal screen, cooked mode.
void expect_given_back(PtyProgram& program, const std::string& what) {
    EXPECT_EQ(program.wait_exit(5000), 0) << what << "\n" << program.screen_text();
    EXPECT_FALSE(emulated_alternate_screen(program.terminal())) << what;
    EXPECT_NE(program.modes().c_lflag & ICANON, 0u) << what;
    EXPECT_NE(program.modes().c_lflag & ECHO, 0u) << what;
}

TEST_F(TbxmendPty, CancelSignalsAtPromptsEndTheRunQuietly) {
    struct Case {
        const char* prompt;  // what the keys lead to
        const char* keys;    // sent at the drive question
        const char* shown;   // text of that prompt
        int signal;
    };
    const Case cases[] = {
        {"drive", "", "Which drive contains the database?", SIGTERM},
        {"path", "\r", "Which path?", SIGINT},
        {"list", "\r\r", "Select the database", SIGHUP},
        {"help", "\x1bh", "Help: The drive of the database", SIGTERM},
        {"calculator",
         "\x1b"
         "c",
         "Calc", SIGINT},
    };
    for (const Case& c : cases) {
        PtyProgram program(tbxmend());
        ASSERT_TRUE(program.wait_for("Which drive contains the database?")) << c.prompt;
        program.send(c.keys);
        ASSERT_TRUE(program.wait_for(c.shown)) << c.prompt << "\n" << program.screen_text();
        program.pump(100);
        kill(program.pid(), c.signal);
        expect_given_back(program, c.prompt);
    }
}

// A signal during the repair cancels it (the index goes); a second one, at the prompt of the
// cancel screen, ends the run.
TEST_F(TbxmendPty, SignalDuringTheRepairThenAtTheCancelPrompt) {
    const std::string preload =
        std::string("LD_PRELOAD=") + TBX_BINARY_DIR + "/libtbxmend_fault_shim.so";
    // Enough records for the passes to look at the signals on the way.
    const std::string data = [&] {
        std::ifstream in(dir_ / "CLIENTS.DTA", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::ofstream out(dir_ / "CLIENTS.DTA", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 1000; ++i)
        out << data.substr(0, RECORD_LENGTH);
    out.close();
    // Stopped at its first write of records, the run gets the signal there.
    PtyProgram program(tbxmend(
        {preload, "TBX_FAULT=stop:CLIENTS.DTA:1", "ASAN_OPTIONS=verify_asan_link_order=0"}));
    ASSERT_TRUE(program.wait_for("Which drive contains the database?"));
    for (const std::string& keys : {std::string("\r"), std::string("\r"), "1" + std::string(F10)}) {
        program.send(keys);
        program.pump(200);
    }
    ASSERT_TRUE(program.wait_for("remove deleted records?")) << program.screen_text();
    program.send("\r");
    for (int i = 0; i < 200 && !stopped(program.pid()); ++i)
        program.pump(20);
    ASSERT_TRUE(stopped(program.pid())) << program.screen_text();
    kill(program.pid(), SIGTERM);
    kill(program.pid(), SIGCONT);
    ASSERT_TRUE(program.wait_for("TBXMEND processing canceled")) << program.screen_text();
    program.pump(200);
    EXPECT_FALSE(fs::exists(dir_ / "CLIENTS.INX"));
    kill(program.pid(), SIGTERM);
    expect_given_back(program, "cancel prompt");
}

// Keys refused with a tone each, and the escape sequences sent behind them in the same
// write: the sequences are still the keys they are, not an Esc that ends the run.
TEST_F(TbxmendPty, BurstsBehindTonesKeepTheirEscapeSequences) {
    struct Case {
        int letters;  // typed into the 50-character path answer
        int lefts;    // Left arrows after them
    };
    for (const Case c : {Case{60, 5}, Case{70, 30}}) {
        PtyProgram program(tbxmend());
        ASSERT_TRUE(program.wait_for("Which drive contains the database?"));
        program.send("\r");
        ASSERT_TRUE(program.wait_for("Which path?"));
        std::string burst(static_cast<size_t>(c.letters), 'Q');
        for (int i = 0; i < c.lefts; ++i)
            burst += LEFT;
        program.send(burst);
        // Each refused letter sounds a tone of one clock tick.
        EXPECT_EQ(program.wait_exit((c.letters - 50) * 55 + 1500), -1) << c.letters << " letters\n"
                                                                       << program.screen_text();
        EXPECT_NE(program.screen_text().find("Which path?"), std::string::npos);
        int row = 0, col = 0;
        emulated_cursor(program.terminal(), row, col);
        EXPECT_EQ(col, ANSWER_END_COLUMN - c.lefts) << c.letters << " letters";
    }
}

// Esc typed while a smart key plays stops the playback and is swallowed: the list stays.
TEST_F(TbxmendPty, EscDuringASmartKeyIsSwallowed) {
    std::ofstream(dir_ / "MACROS.KEY", std::ios::binary) << "\"99\"\r\n";
    PtyProgram program(tbxmend());
    ASSERT_TRUE(program.wait_for("Which drive contains the database?"));
    program.send("\r");
    ASSERT_TRUE(program.wait_for("Which path?"));
    program.send("\r");
    ASSERT_TRUE(program.wait_for("Select the database"));
    program.send("\x1bm");
    ASSERT_TRUE(program.wait_for("Type the name of a macro file"));
    program.send("MACROS\r");
    ASSERT_TRUE(program.wait_for("Select the database"));
    program.send(
        "\x1b"
        "1\x1b");
    EXPECT_EQ(program.wait_exit(1000), -1) << program.screen_text();
    EXPECT_NE(program.screen_text().find("Select the database"), std::string::npos);
    EXPECT_EQ(program.screen_text().find("99"), std::string::npos) << program.screen_text();
}

// Esc typed while a smart key's Ctrl-Z note is up stops the playback, also when the next key
// comes before the note has gone: each is the key it was typed as (the Esc no Alt of the 7),
// whatever the escape delay.
TEST_F(TbxmendPty, EscDuringASmartKeysNoteStopsThePlayback) {
    std::ofstream(dir_ / "MACROS.KEY", std::ios::binary) << "\"(N)[26]9999\"\r\n";
    for (const char* delay : {"-ESCDELAY", "ESCDELAY=0"}) {
        PtyProgram program(tbxmend({delay}));
        ASSERT_TRUE(program.wait_for("Which drive contains the database?"));
        program.send("\r");
        ASSERT_TRUE(program.wait_for("Which path?"));
        program.send("\r");
        ASSERT_TRUE(program.wait_for("Select the database"));
        program.send("\x1bm");
        ASSERT_TRUE(program.wait_for("Type the name of a macro file"));
        program.send("MACROS\r");
        ASSERT_TRUE(program.wait_for("Select the database"));
        program.send(
            "\x1b"
            "1");
        ASSERT_TRUE(program.wait_for("Jun 30 1989", 3000)) << delay;
        program.pump(100);
        program.send("\x1b");
        program.pump(200);
        program.send("7");
        // The note stays up about a second, then the keys typed meanwhile are read.
        program.pump(1500);
        const std::string screen = program.screen_text();
        EXPECT_EQ(screen.find("Jun 30 1989"), std::string::npos) << delay << "\n" << screen;
        EXPECT_EQ(screen.find("9999"), std::string::npos) << delay << "\n" << screen;
        EXPECT_NE(screen.find("\u25ba7 "), std::string::npos) << delay << "\n" << screen;
        EXPECT_EQ(program.wait_exit(100), -1) << delay;
    }
}

// The parameters of every SGR sequence (ESC [ ... m) in bytes.
std::vector<std::string> sgr_parameters(const std::string& bytes) {
    std::vector<std::string> params;
    for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
        const size_t end = bytes.find_first_not_of("0123456789;", i + 2);
        if (end != std::string::npos && bytes[end] == 'm')
            params.push_back(bytes.substr(i + 2, end - i - 2));
    }
    return params;
}

// What the terminfo entry has decides what is sent: a vt100 gets neither colours nor the
// alternate screen nor cursor shapes; a dumb terminal is refused with a message.
TEST_F(TbxmendPty, TerminfoEntryDecidesWhatIsSent) {
    {
        PtyProgram program(tbxmend({"TERM=vt100"}));
        ASSERT_TRUE(program.wait_for("Which drive contains the database?"));
        program.send("\x1b");
        EXPECT_EQ(program.wait_exit(5000), 0);
        const std::string& out = program.output();
        for (const char* sequence : {"\x1b[?1049h", "\x1b[1 q", "\x1b[3 q", "\x1b[?25l", "\x1b[>4"})
            EXPECT_EQ(out.find(sequence), std::string::npos) << sequence + 1;
        for (const std::string& p : sgr_parameters(out)) {
            for (size_t at = 0; at < p.size(); at = p.find(';', at) + 1) {
                const int value = std::atoi(p.c_str() + at);
                EXPECT_TRUE(value == 0 || value == 1 || value == 22 || value == 7 || value == 27 ||
                            value == 5 || value == 25)
                    << "SGR " << p;
                if (p.find(';', at) == std::string::npos)
                    break;
            }
        }
    }
    PtyProgram program(tbxmend({"TERM=dumb"}));
    EXPECT_EQ(program.wait_exit(5000), 2);
    EXPECT_NE(
        program.screen_text().find("tbxmend: the terminal \"dumb\" cannot show a full screen"),
        std::string::npos)
        << program.screen_text();
    EXPECT_NE(program.modes().c_lflag & ICANON, 0u);
}

// A stop signal stops a job and gives the terminal back until SIGCONT; a session leader
// (the system discards its stop) keeps the terminal and its keys.
TEST(TerminalPty, StopSignalStopsAJobAndIsSurvivedByASessionLeader) {
    for (const bool as_job : {true, false}) {
        const std::string what = as_job ? "job" : "session leader";
        PtyOptions options;
        options.argv = {std::string(TBX_BINARY_DIR) + "/tests/terminal_demo"};
        options.as_job = as_job;
        PtyProgram program(options);
        ASSERT_TRUE(program.wait_for("TERMINAL DEMO")) << what;
        kill(program.pid(), SIGTSTP);
        program.pump(300);
        EXPECT_EQ((program.modes().c_lflag & ICANON) != 0, as_job) << what;
        EXPECT_EQ(emulated_alternate_screen(program.terminal()), !as_job) << what;
        if (as_job) {
            kill(program.pid(), SIGCONT);
            program.pump(300);
        }
        EXPECT_EQ(program.modes().c_lflag & ICANON, 0u) << what;
        program.send("A");
        EXPECT_TRUE(program.wait_for("key 1E41", 3000)) << what << "\n" << program.screen_text();
        program.send("q");
        EXPECT_EQ(program.wait_exit(3000), 0) << what;
    }
}

// A terminal one row short is asked once to grow to the screen's 25 rows; a large enough one
// is not.
TEST(TerminalPty, TerminalOneRowShortIsAskedToGrow) {
    for (const int rows : {24, 25}) {
        PtyOptions options;
        options.argv = {std::string(TBX_BINARY_DIR) + "/tests/terminal_demo"};
        options.rows = rows;
        PtyProgram program(options);
        ASSERT_TRUE(program.wait_for("TERMINAL DEMO")) << rows;
        program.send("q");
        EXPECT_EQ(program.wait_exit(3000), 0);
        EXPECT_EQ(program.output().find("\x1b[8;25t") != std::string::npos, rows == 24) << rows;
    }
}

// In a Latin-1 locale the bytes of accented letters type their code page 437 characters.
TEST(TerminalPty, SingleByteLocaleTypesCodePage437Characters) {
    const Latin1Locale latin1;
    if (latin1.dir.empty())
        GTEST_SKIP() << "localedef cannot build a Latin-1 locale here";
    PtyOptions options;
    options.argv = {std::string(TBX_BINARY_DIR) + "/tests/terminal_demo"};
    options.env = {"LOCPATH=" + latin1.dir, std::string("LANG=") + Latin1Locale::NAME};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for("TERMINAL DEMO"));
    program.send("\xe9");
    EXPECT_TRUE(program.wait_for("key 0082", 3000)) << program.screen_text();
    program.send("q");
    EXPECT_EQ(program.wait_exit(3000), 0);
}

#endif

}  // namespace
