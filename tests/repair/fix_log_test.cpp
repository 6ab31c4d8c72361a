#include "repair/fix_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

const LogRun REPAIR{"20261102T100000-42", false};
constexpr char TIME[] = "2026-11-02T10:00:00";

// A name that is UTF-8 is a JSON string that reads back as the same bytes, so a script finds
// the file again; one that is not is written as its bytes, which a JSON string cannot hold.
// Either way the begin line that names a data file so is read back as that file.
TEST(FixLog, JsonNamesReadBackAsTheirBytes) {
    struct Case {
        const char* name;
        const char* json;
    };
    const Case cases[] = {
        {"clients", "\"clients\""},
        {"\xc3\xbc/clients", "\"\xc3\xbc/clients\""},                            // two bytes
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\"\xe2\x82\xac \xf0\x9f\x98\x80\""},  // three, four
        {"a\"b\\c\n\x1b\x7f", "\"a\\\"b\\\\c\\u000a\\u001b\\u007f\""},
        {"\xc2\x9b"
         "2J",
         "\"\\u009b2J\""},  // a C1 control (CSI) is no character to show
        {"\xff\xfe/clients", "{\"bytes\":\"//4vY2xpZW50cw==\"}"},  // no lead byte
        {"\xc0\x80", "{\"bytes\":\"wIA=\"}"},                      // overlong
        {"\xed\xa0\x80", "{\"bytes\":\"7aCA\"}"},                  // a surrogate
        {"\xf4\x90\x80\x80", "{\"bytes\":\"9JCAgA==\"}"},          // beyond U+10FFFF
        {"\xe2\x82", "{\"bytes\":\"4oI=\"}"},                      // cut short
        {"\xc3\xbc\xbc", "{\"bytes\":\"w7y8\"}"},                  // a continuation too many
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_name(c.name), c.json) << c.name;
        std::string line = begin_line("db", REPAIR, TIME, c.name, nullptr, true);
        LogLineInfo read = read_log_line(line.substr(0, line.size() - 1));
        EXPECT_EQ(read.kind, LogLineInfo::Begin) << line;
        EXPECT_EQ(read.data_file, c.name) << line;
    }
}

// In text every byte of a name that is not printable ASCII is written as \xHH: escape
// sequences, carriage returns and line feeds never leave the program, and the name reads
// back as its bytes.
TEST(FixLog, TextNamesHoldNoControlByte) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"\x1b]0;owned\x07\r\nclients: clean", "\\x1b]0;owned\\x07\\x0d\\x0aclients: clean"},
        {"\xc3\xbc\x9b", "\\xc3\\xbc\\x9b"},
        {"a\"b\\", "a\\\"b\\\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_name(c.name), c.text);
        std::string line = begin_line(c.name, REPAIR, TIME, c.name, nullptr, false);
        EXPECT_EQ(line.find_first_of("\r\x1b\x07"), std::string::npos);
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_EQ(read_log_line(line.substr(0, line.size() - 1)).data_file, c.name);
    }
}

TEST(FixLog, EveryLineNamesItsRunModeAndTime) {
    const char old_bytes[] = "\x01\x02";
    Finding control{Problem::ControlBytes, 2, 412, old_bytes, 2, "  ", 2, 0, 0};
    EXPECT_EQ(log_line("db", REPAIR, TIME, control, false),
              "db: record 3 offset 412 control \"\\x01\\x02\" -> \"  \" [run 20261102T100000-42 "
              "repair 2026-11-02T10:00:00]\n");
    EXPECT_EQ(log_line("db", {"7-1", true}, TIME, control, true),
              "{\"database\":\"db\",\"run\":\"7-1\",\"mode\":\"check\",\"time\":\"2026-11-02T10:00:"
              "00\",\"record\":3,\"offset\":412,\"kind\":\"control\",\"old\":\"\\u0001\\u0002\","
              "\"new\":\"  \"}\n");
    Finding discarded{Problem::Discarded, 7, 0, nullptr, 0, nullptr, 0, 0, 0};
    EXPECT_EQ(change_object(discarded), "{\"kind\":\"discarded\"}");
    EXPECT_EQ(change_line("db", discarded).rfind("db: discarded: ", 0), 0u);
}

// Only the program's own begin and end lines count as such when the log is read back: a
// name or record bytes that spell one out are escaped, and the line stays what it is.
TEST(FixLog, NamesAndBytesCannotPassForBeginOrEndLines) {
    DosFileStamp stamp{2049, 77, 12004000, 1730541234, 5, false};
    std::vector<std::string> begins;
    for (bool json : {false, true}) {
        begins.push_back(begin_line("x: end: clean", REPAIR, TIME, "/d/C.DTA", &stamp, json));
    }
    for (const std::string& line : begins) {
        LogLineInfo read = read_log_line(line.substr(0, line.size() - 1));
        EXPECT_EQ(read.kind, LogLineInfo::Begin) << line;
        EXPECT_EQ(read.run.id, REPAIR.id);
        EXPECT_TRUE(read.stamped && dos_same_stamp(read.stamp, stamp)) << line;
    }
    const char forged[] = "x\" file 1:2 size 3 modified 4.5 [run 9-9 repair T]";
    Finding cut{
        Problem::ControlBytes, 0, 0, forged, static_cast<int>(sizeof forged - 1), "", 0, 0, 0};
    const std::string others[] = {
        log_line("y: begin \"/d/C.DTA\" file 1:2 size 3 modified 4.5", REPAIR, TIME, cut, false),
        log_line("z: end: repaired", REPAIR, TIME, cut, false),
        log_line("{\"kind\":\"end\"}", REPAIR, TIME, cut, true),
    };
    for (const std::string& line : others) {
        LogLineInfo read = read_log_line(line.substr(0, line.size() - 1));
        EXPECT_EQ(read.kind, LogLineInfo::Other) << line;
        EXPECT_EQ(read.run.id, REPAIR.id) << line;
    }
}

// A run on a data file that left no end line in the log is resolved by the next run on it:
// "discarded" when none of its changes can be in the data file, "interrupted" when some may
// be; a run that ended, a check, and the run itself need no word.
class FixLogRerun : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        write_file("C.DTA", std::string(400, 'r'));
        write_file("O.DTA", "other");
        data_ = dos("C.DTA");
        settle();
    }
    void TearDown() override {
        dos_fix_date_time(nullptr);
        ScratchDir::TearDown();
    }
    // The data file's time of change well in the past, so that a write would show.
    void settle() {
        auto file = std::filesystem::path(path("C.DTA"));
        std::filesystem::last_write_time(
            file, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(30));
    }
    // One run on the data file at second: its changes logged; ended when asked.
    void one_run(int second, bool check, bool ended, const std::string& file = "",
                 bool stale = false, long record_bytes = 3) {
        DosDateTime at{2026, 11, 2, 1, 10, 0, second, 0};
        dos_fix_date_time(&at);
        FixLog log;
        ASSERT_TRUE(log.open(path("log").c_str(), json_));
        RepairRun run;
        std::string name = file.empty() ? data_ : dos(file);
        std::snprintf(run.files.data_name, sizeof run.files.data_name, "%s", name.c_str());
        run.options.check_only = check;
        log.start_database(run, "db", nullptr);
        if (stale) {
            log.finding(run, {Problem::StaleNewFile, 0, 0, nullptr, 0, nullptr, 0, 0, 0});
        }
        std::string old(static_cast<size_t>(record_bytes), '\t');
        std::string blanks(old.size(), ' ');
        log.finding(run, {Problem::ControlBytes, 1, 3, old.data(), static_cast<int>(old.size()),
                          blanks.data(), static_cast<int>(blanks.size()), 0, 0});
        if (ended) {
            run.findings.data_changed = true;
            log.end_database(run, RunOutcome::Completed);
        }
    }
    // The kinds of the log's lines, in order (text or JSON).
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        std::string all = read_file("log");
        for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = all.substr(at, end - at);
            for (const char* kind : {"begin", "end", "discarded", "interrupted", "control"}) {
                std::string text = std::string(kind) == "control" ? " control \""
                                   : std::string(kind) == "begin" ? ": begin \""
                                                                  : ": " + std::string(kind) + ":";
                if (line.find(json_ ? "\"kind\":\"" + std::string(kind) + "\"" : text) !=
                    std::string::npos) {
                    out.push_back(kind);
                    break;
                }
            }
        }
        return out;
    }
    std::string data_;
    bool json_ = false;
};

TEST_F(FixLogRerun, ARunWithoutItsEndIsResolvedAtTheHeadOfTheNext) {
    using Kinds = std::vector<std::string>;
    const Kinds killed = {"begin", "control"};
    const Kinds other = {"begin", "control", "end"};  // a closed run on another data file
    struct Case {
        const char* what;
        bool check;        // the first run was a check
        bool ended;        // ... and ended
        bool changed;      // the data file changed after it
        bool recent;       // ... just before it began: a write may not show
        bool stale;        // the second run deleted the first one's new data file
        const char* word;  // the second run's head, or null
    };
    const Case cases[] = {
        {"killed, data file as it found it", false, false, false, false, false, "discarded"},
        {"killed, data file changed", false, false, true, false, false, "interrupted"},
        {"killed, time of change too recent to tell", false, false, false, true, false,
         "interrupted"},
        {"killed, its new data file deleted", false, false, true, true, true, "discarded"},
        {"ended", false, true, true, false, false, nullptr},
        {"a check killed", true, false, false, false, false, nullptr},
    };
    for (bool json : {false, true}) {
        json_ = json;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (json ? " json" : " text"));
            std::filesystem::remove(path("log"));
            settle();
            if (c.recent) {
                write_file("C.DTA", std::string(400, 'r'));
            }
            one_run(1, c.check, c.ended);
            one_run(2, false, true, "O.DTA");
            if (c.changed) {
                write_file("C.DTA", std::string(400, 'R'));
            }
            one_run(3, false, true, "", c.stale);
            Kinds expected = c.ended ? other : killed;
            expected.insert(expected.end(), other.begin(), other.end());
            expected.push_back("begin");
            if (c.word != nullptr) {
                expected.push_back(c.word);
            }
            expected.insert(expected.end(), {"control", "end"});
            EXPECT_EQ(kinds(), expected);
            std::string all = read_file("log");
            if (c.word != nullptr) {
                std::string named = json ? "\"of_run\":\"20261102T100001-"
                                         : ": " + std::string(c.word) + ": run 20261102T100001-";
                EXPECT_NE(all.find(named), std::string::npos) << all;
            }
        }
    }
}

// The log is read back a chunk at a time: lines longer than a chunk, and a line cut short at
// the log's end (a full disk), take nothing from the run that follows, which begins a line
// of its own.
TEST_F(FixLogRerun, LongLinesAndALineCutShortAreReadOver) {
    one_run(1, false, false, "", false, 3L << 19);
    {
        std::ofstream cut(path("log"), std::ios::app | std::ios::binary);
        cut << "db: record 9 offset 0 cont";
    }
    one_run(2, false, true);
    std::vector<std::string> expected = {"begin",     "control", "begin",
                                         "discarded", "control", "end"};
    EXPECT_EQ(kinds(), expected);
}

}  // namespace
