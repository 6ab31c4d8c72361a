// Whole runs of tbxmend in this process on the headless backend: keys in, screens and files
// out.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbfiles/database.h"
#include "dbfiles/header.h"
#include "input/help.h"
#include "input/keys.h"
#include "input/memory.h"
#include "input/smart_keys.h"
#include "mend/passes.h"
#include "mend/run.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "repair/flow.h"
#include "tests/support/headless_run.h"
#include "tests/support/scratch_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Keys that take the current drive and directory and the first listed database.
constexpr char PICK_FIRST[] = "[13][13]1[324]";

// One data record as it stands in the file: the text padded with blanks to the field's 9
// characters, then a carriage return, 10 bytes in all. The text may have at most 9 characters,
// since the subtraction is unsigned.
std::string rec(const std::string& text) {
    return text + std::string(9 - text.size(), ' ') + "\r";
}

// Splits the output at its screen marks and drops whatever stands before the first one. For the
// last screen next is npos, so the length passed to substr is huge and is cut at the end of the
// text. Output without a mark gives an empty list.
std::vector<std::string> screens(const std::string& all) {
    std::vector<std::string> out;
    const std::string mark = "--- screen ---\n";
    for (size_t at = all.find(mark); at != std::string::npos;) {
        size_t next = all.find(mark, at + mark.size());
        out.push_back(all.substr(at + mark.size(), next - at - mark.size()));
        at = next;
    }
    return out;
}

// Line row (0-based) of a snapshot.
std::string line_of(const std::string& screen, int row) {
    // Steps over one line feed for each row. A screen with fewer rows gives an empty line, in
    // which column_of finds nothing, so a missing row fails an expectation instead of throwing.
    size_t at = 0;
    for (int i = 0; i < row && at != std::string::npos; ++i) {
        at = screen.find('\n', at);
        at = at == std::string::npos ? at : at + 1;
    }
    return at == std::string::npos ? "" : screen.substr(at, screen.find('\n', at) - at);
}

// Column (0-based, in characters, not bytes) at which text stands in a UTF-8 line, or -1.
int column_of(const std::string& line, const std::string& text) {
    size_t at = line.find(text);
    if (at == std::string::npos) {
        return -1;
    }
    int column = 0;
    for (size_t i = 0; i < at; ++i) {
        column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    }
    return column;
}

// The scratch directory serves as drive X. The program's state is reset before and after each
// test, because the runs happen in this process and would otherwise pass their globals on.
class Tbxmend : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_tbxmend();
        setenv("TBX_DRIVE_X", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TBX_DRIVE_X");
        reset_tbxmend();
        ScratchDir::TearDown();
    }
    // Plays the keys through one complete run and returns its exit status. The reset at the start
    // lets a test call this several times; output_ then holds the snapshots of the latest run,
    // collected once the backend has stopped.
    int run(const std::string& keys) {
        reset_tbxmend();
        start_headless_run(keys.c_str());
        int status = run_tbxmend();
        stop_backend();
        output_ = headless_snapshots();
        return status;
    }
    // A database of one field of 9 characters.
    void make_database(const std::string& base, const std::vector<std::string>& texts,
                       const std::string& title = "Members") {
        // The data gets no end marker, so one found after a run was written by that run. The index
        // holds a text no repair would write, which lets tests tell an untouched index from a
        // rebuilt one.
        write_file(base + ".HDR", "TBX;1," + title + "\r\nNAME\r\n9\r\n");
        std::string data;
        for (const std::string& t : texts) {
            data += rec(t);
        }
        write_file(base + ".DTA", data);
        write_file(base + ".INX", "old index");
    }
    // Searches from the last screen backwards, since the same text can stand on several snapshots.
    // Without a match the result is empty, and a later column check then gets -1.
    std::string last_screen_with(const std::string& text) {
        std::vector<std::string> all = screens(output_);
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->find(text) != std::string::npos) {
                return *it;
            }
        }
        return "";
    }

    std::string output_;
};

TEST_F(Tbxmend, RepairsWithDeletedRecordsRemoved) {
    // Five records, each with its own fate: Ann stays, /Bob is marked deleted, the control byte
    // before Cy is to be repaired, the backslash ends the data, and junk lies behind that end. The
    // literal is split after \x01 because C is a hex digit and would be read as part of the
    // escape.
    make_database("CLUB", {"Ann", "/Bob",
                           "\x01"
                           "Cy",
                           "\\", "junk"});
    EXPECT_EQ(run(std::string(PICK_FIRST) + "[13][13]"), EXIT_DONE);
    // The control byte has become a blank. The end marker is a copy of the last record with a
    // backslash over its first character, so " Cy" gives "\Cy". The old end record and junk are
    // gone.
    EXPECT_EQ(read_file("CLUB.DTA"), rec("Ann") + rec(" Cy") + "\\Cy      \r");
    // Three entries of four bytes. The first two hold the first two characters of a record and its
    // number, low byte first: "An" with 1, " C" with 2. The length of 12 is given because the text
    // contains zero bytes.
    EXPECT_EQ(read_file("CLUB.INX"), std::string("An\x01\x00 C\x02\x00\\(\xFF)", 12));
    std::string done = last_screen_with("Processing complete.");
    EXPECT_THAT(line_of(done, 7), HasSubstr("Working on record number:     2"));
    EXPECT_THAT(line_of(done, 8), HasSubstr("Deleted records removed:     1"));
    EXPECT_THAT(line_of(done, 9), HasSubstr("Number of fixes made:     1"));
    // With a repair made, the note on repaired records takes row 14 and pushes the note on the
    // sequence down to row 17. Without one the sequence note itself stands on row 14.
    EXPECT_EQ(column_of(line_of(done, 14), "NOTE: All repaired records"), 15);
    EXPECT_EQ(column_of(line_of(done, 17), "NOTE: Your database is now in 'physical'"), 15);
    EXPECT_EQ(column_of(line_of(done, 18), "not in any 'logical' (sorted) sequence."), 21);
}

TEST_F(Tbxmend, ACurrentDirectoryNoDosNameGivesExactlyIsNeverTakenForAnother) {
    // Beside each current directory stands the one its DOS form would name.
    struct Case {
        const char* current;
        const char* other;
    };
    // The first name is a single directory whose name contains a backslash, which a DOS path would
    // read as w inside q. The second is lower case, and its DOS form would name DB. The pairs need
    // a file system that tells case apart.
    const Case cases[] = {{"q\\w", "q/w"}, {"db", "DB"}};
    for (const Case& c : cases) {
        std::filesystem::create_directories(path(c.current));
        std::filesystem::create_directories(path(c.other));
        for (const char* d : {c.current, c.other}) {
            make_database(std::string(d) + "/CLUB", {"Ann", "/Bob"});
        }
        std::filesystem::current_path(path(c.current));
        EXPECT_EQ(run(std::string(PICK_FIRST) + "[13][13]"), EXIT_DONE) << c.current;
        EXPECT_NE(output_.find("exact DOS name: path not offered"), std::string::npos) << c.current;
        // Both directories hold a deleted record that a repair would remove, so unchanged data in
        // both shows that neither was worked on.
        for (const char* d : {c.current, c.other}) {
            EXPECT_EQ(read_file(std::string(d) + "/CLUB.DTA"), rec("Ann") + rec("/Bob")) << d;
        }
        std::filesystem::current_path(dir_);
    }
}

TEST_F(Tbxmend, LongBaseNamesShowAsTheBareName) {
    const std::string deep = "AAAAAAAAAA/BBBBBBBBBB/CCCCCCCCCC/DDDDDDDDDD";
    std::filesystem::create_directories(path(deep));
    make_database(deep + "/GOOD", {"Ann"});
    // X:\AAAAAAAAAA\...\DDDDDDDDDD\GOOD has 51 characters.
    EXPECT_EQ(run("X\\AAAAAAAAAA\\BBBBBBBBBB\\CCCCCCCCCC\\DDDDDDDDDD[13]1[324][13][13]"),
              EXIT_DONE);
    std::string done = last_screen_with("Processing complete.");
    // The four characters of GOOD are centred by the same sum as the lines of the cancel screen:
    // 39 - 4 / 2 = 37.
    EXPECT_EQ(column_of(line_of(done, 3), "GOOD"), 37);  // centred: column 38
    EXPECT_THAT(line_of(done, 3), Not(HasSubstr("AAAA")));
}

TEST_F(Tbxmend, AnswerNoKeepsDeletedRecords) {
    make_database("CLUB", {"Ann", "/Bob", "Cy"});
    EXPECT_EQ(run(std::string(PICK_FIRST) + "N[13][13]"), EXIT_DONE);
    // The deleted record stays in its place, slash included. The end marker copies the last
    // record, so "Cy" gives "\y" and its blanks.
    EXPECT_EQ(read_file("CLUB.DTA"), rec("Ann") + rec("/Bob") + rec("Cy") + "\\y       \r");
    EXPECT_THAT(output_, Not(HasSubstr("Deleted records removed")));
    std::string done = last_screen_with("Processing complete.");
    EXPECT_EQ(column_of(line_of(done, 14), "NOTE: Your database is now in 'physical'"), 15)
        << "without fixes the sequence note stands on row 15";
}

// Shifted records put back in step: the completion screen names the places under the
// other notes, in their columns.
TEST_F(Tbxmend, TheCompletionScreenNamesThePlacesPutBackInStep) {
    struct Case {
        std::vector<long> lost;  // offsets of the bytes lost, from the back
        bool repaired;           // a record in front of them is repaired: its note comes first
        const char* places;
        int row;  // the note's first line (0-based)
    };
    // Record k fills the bytes from 10 * k, so offset 52 is the 5 of R15 and offset 141 the 2 of
    // R24. Each loss pulls the records after it one byte forward. Notes stand three rows apart
    // from row 14: the sequence note and this one give row 17, and a repair note in front of them
    // makes it row 20.
    const Case cases[] = {{{52}, false, "step at 1 place of the data file.", 17},
                          {{141, 52}, true, "step at 2 places of the data file.", 20}};
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (int k = 0; k < 20; ++k) {
            texts.push_back("R" + std::to_string(10 + k));
        }
        texts[1] = c.repaired ? "R\x01" : texts[1];
        make_database("CLUB", texts);
        std::string data = read_file("CLUB.DTA");
        // The offsets run from the back to the front, so removing the byte at 141 leaves offset 52
        // where it was in the full file.
        for (long at : c.lost) {
            data.erase(static_cast<size_t>(at), 1);
        }
        write_file("CLUB.DTA", data);
        EXPECT_EQ(run(std::string(PICK_FIRST) + "[13][13]"), EXIT_DONE) << c.places;
        std::string repaired = read_file("CLUB.DTA");
        // R16 and R17 come right after the first loss and R28 and R29 end the file, so whole
        // records at both places show that the step was regained and kept.
        EXPECT_THAT(repaired, HasSubstr(rec("R16") + rec("R17"))) << c.places;
        EXPECT_THAT(repaired, HasSubstr(rec("R28") + rec("R29"))) << c.places;
        std::string done = last_screen_with("Processing complete.");
        EXPECT_EQ(
            column_of(line_of(done, c.row), "NOTE: Records that had shifted were put back in"), 15)
            << done;
        EXPECT_EQ(column_of(line_of(done, c.row + 1), c.places), 21) << done;
    }
}

TEST_F(Tbxmend, ListsHeaderFilesInColumns) {
    struct Case {
        int files;
        int last_row;     // 0-based screen row of the last entry
        int last_column;  // 0-based column of its name
    };
    // The first column holds 20 entries on rows 3 to 22, so entry 20 is its last. Entry 21 opens
    // the second column one row higher, on row 2. That column takes 21 entries, 21 to 41, and
    // entry 42 opens the third.
    const Case cases[] = {{20, 22, 5}, {21, 2, 43}, {42, 2, 57}};
    for (const Case& c : cases) {
        // Each case starts with an empty directory, so the files of the case before do not add to
        // the count.
        std::filesystem::remove_all(path("L"));
        std::filesystem::create_directory(path("L"));
        for (int i = 1; i <= c.files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, i % 2 ? "L/db%02d.hdr" : "L/DB%02d.HDR", i);
            write_file(name, "TBX;1,Title " + std::to_string(i) + "\n");
        }
        // X picks the drive, L is the path, and Esc leaves at the list, which by then has been
        // drawn.
        EXPECT_EQ(run("XL[13][27]"), EXIT_DONE);
        std::string list = last_screen_with("Select the database which needs to be fixed.");
        char last[16];
        std::snprintf(last, sizeof last, "DB%02d", c.files);
        EXPECT_EQ(column_of(line_of(list, c.last_row), last), c.last_column) << c.files;
        EXPECT_EQ(column_of(line_of(list, 3), "DB01"), 5) << c.files;
        EXPECT_THAT(line_of(list, 3), HasSubstr("Title 1")) << c.files;
    }
}

TEST_F(Tbxmend, TheListIsSortedAndANumberPicksItsEntry) {
    // The files are made out of order and in mixed case, so the listing A, B, D can come only from
    // sorting without regard to case. Only b has a data file, the one that entry 2 has to reach.
    for (const char* name : {"b.hdr", "A.HDR", "d.hdr"}) {
        write_file(name, "TBX;1,Title\r\nNAME\r\n9\r\n");
    }
    write_file("b.dta", rec("Ann"));
    // Drive X is not the current drive: its path question starts blank (the root).
    EXPECT_EQ(run("X[13]2[324]N[13]"), EXIT_DONE);
    std::string asked = last_screen_with("Which path?");
    EXPECT_THAT(asked, HasSubstr("Which path? \u25ba" + std::string(50, ' ') + "\u25c4"));
    std::string list = last_screen_with("Select the database which needs to be fixed.");
    EXPECT_EQ(column_of(line_of(list, 3), "A "), 5);
    EXPECT_EQ(column_of(line_of(list, 4), "B "), 5);
    EXPECT_EQ(column_of(line_of(list, 5), "D "), 5);
    EXPECT_EQ(read_file("b.dta"), rec("Ann") + "\\nn      \r") << "entry 2 is B";
}

TEST_F(Tbxmend, EveryRefusalStartsANewAttempt) {
    std::filesystem::create_directory(path("EMPTY"));
    std::filesystem::create_directory(path("NODATA"));
    write_file("NODATA/ONLY.HDR", "TBX\nA\n5\n");
    std::filesystem::create_directory(path("BAD"));
    write_file("BAD/B.HDR", "A\n10,2\n");
    write_file("BAD/B.DTA", "");
    std::filesystem::create_directory(path("NOFIELD"));
    write_file("NOFIELD/N.HDR", "TBX,Nothing\n");
    write_file("NOFIELD/N.DTA", "");
    std::filesystem::create_directory(path("ZEROLEN"));
    // Both fields have length 0, so a record would have no characters. The run has to refuse this
    // header before it touches the data file, whose content is compared at the end.
    write_file("ZEROLEN/Z.HDR", "TBX,Empty fields\nA\n0,3,14,1\nB\n0,4,14,1\n");
    write_file("ZEROLEN/Z.DTA", "precious data\r");
    make_database("GOOD", {"Ann"});
    // Each attempt begins again at the drive question with X, followed by the path and, where a
    // list appears, the entry. The blank at the end answers the notice; BAD needs two because it
    // shows two notices. The last attempt goes through and repairs GOOD.
    std::string keys =
        "XNOPE[13] "          // no such directory
        "XEMPTY[13] "         // no header file
        "XNODATA[13]1[324] "  // no data file
        "XBAD[13]1[324]  "    // invalid header: two notices
        "XNOFIELD[13]1[324] "
        "XZEROLEN[13]1[324] "
        "X[13]ZZZ[324] "  // a name not in the list
        "X[13]9[324] "    // a number past the list is a name
        "X[13]1[324][13][13]";
    EXPECT_EQ(run(keys), EXIT_DONE);
    const char* notices[] = {"Path error - X:\\NOPE",    "No database files found.",
                             "Database does not exist.", "Invalid HDR file",
                             "Error in field name(s).",  "No field defined",
                             "No field has a length",    "Database does not exist.",
                             "Database does not exist.", "Processing complete."};
    size_t at = 0;
    for (const char* notice : notices) {
        // Every search starts where the one before it matched, so the order of the refusals is
        // checked along with their texts.
        size_t found = output_.find(notice, at);
        ASSERT_NE(found, std::string::npos) << notice;
        at = found;
    }
    EXPECT_EQ(read_file("GOOD.DTA"), rec("Ann") + "\\nn      \r");
    EXPECT_EQ(read_file("ZEROLEN/Z.DTA"), "precious data\r");
    EXPECT_STREQ(key_file_directory, "X:\\") << "Alt-M lists the database's directory";
}

TEST_F(Tbxmend, EscapeEndsTheRunQuietly) {
    struct Case {
        const char* keys;
        const char* where;
    };
    // One case for each question of the dialogue. Esc at any of them has to leave data and index
    // as they were, including at the last question, when the database is already chosen.
    const Case cases[] = {
        {"[27]", "drive"},
        {"[13][27]", "path"},
        {"[13][13][27]", "list"},
        {"[13][13]1[324][27]", "remove-deleted question"},
    };
    for (const Case& c : cases) {
        make_database("CLUB", {"Ann", "/Bob"});
        EXPECT_EQ(run(c.keys), EXIT_DONE) << c.where;
        EXPECT_EQ(read_file("CLUB.INX"), "old index") << c.where;
        EXPECT_EQ(read_file("CLUB.DTA"), rec("Ann") + rec("/Bob")) << c.where;
        EXPECT_THAT(output_, Not(HasSubstr("canceled"))) << c.where;
        // The last snapshot is 25 empty rows: the screen is cleared before the program ends.
        EXPECT_EQ(screens(output_).back(), std::string(25, '\n')) << c.where;
    }
    // Esc at the completion prompt undoes nothing: the files were cut before it.
    make_database("CLUB", {"Ann", "/Bob"});
    EXPECT_EQ(run(std::string(PICK_FIRST) + "[13][27]"), EXIT_DONE);
    EXPECT_EQ(read_file("CLUB.DTA"), rec("Ann") + "\\nn      \r");
}

// A drive that stands for no directory holds no database; the notice names the variable that
// would make it one, and only for such a drive.
TEST_F(Tbxmend, AnUnsetDriveIsNamedWithItsVariable) {
    std::filesystem::create_directory(path("EMPTY"));
    unsetenv("TBX_DRIVE_Q");
    // The blank after each attempt answers its notice, and Esc then ends the run at the drive
    // question. Q stands for no directory, while EMPTY on drive X exists but holds no header.
    EXPECT_EQ(run("Q[13] XEMPTY[13] [27]"), EXIT_DONE);
    size_t first = output_.find("No database files found.");
    ASSERT_NE(first, std::string::npos);
    size_t named = output_.find("Drive Q: needs TBX_DRIVE_Q=/its/directory");
    EXPECT_NE(named, std::string::npos);
    size_t second = output_.find("No database files found.", first + 1);
    ASSERT_NE(second, std::string::npos);
    // Searched from the second notice on, so the hint given for drive Q does not count against
    // drive X.
    EXPECT_EQ(output_.find("needs TBX_DRIVE_", second), std::string::npos);
}

TEST_F(Tbxmend, EscapeAtARefusalEndsTheDialogue) {
    // Keys the profile plays at every attempt lead to the same refusal each time.
    write_file("TABULIX.PRO", "/KEYIN,[13][13]\r\n");
    EXPECT_EQ(run(" [27]"), EXIT_DONE);
    size_t first = output_.find("No database files found.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(output_.find("No database files found.", first + 1), std::string::npos)
        << "a key other than Esc starts a new attempt";
    EXPECT_EQ(screens(output_).back(), std::string(25, '\n'));
}

TEST_F(Tbxmend, FilesThatCannotBeOpenedEndWithStatus3) {
    make_database("CLUB", {"Ann"});
    std::filesystem::remove(path("CLUB.INX"));
    // A directory in the index file's place cannot be opened for writing, whatever rights the user
    // has. It is removed again below so that make_database can write the index as a file.
    std::filesystem::create_directory(path("CLUB.INX"));
    EXPECT_EQ(run(std::string(PICK_FIRST) + "[13] "), EXIT_CANNOT_OPEN);
    EXPECT_THAT(output_, HasSubstr("Can't open " + dos("CLUB.INX").substr(0, 2)));
    EXPECT_EQ(read_file("CLUB.DTA"), rec("Ann")) << "nothing was repaired";

    // A data file that cannot be written: the index stays as it was.
    std::filesystem::remove(path("CLUB.INX"));
    make_database("CLUB", {"Ann"});
    // The mode alone does not stop root from writing, so for root the file is also made immutable.
    // Where chattr cannot do that, the test is skipped rather than failed.
    chmod(path("CLUB.DTA").c_str(), 0444);
    if (geteuid() == 0 &&
        std::system(("chattr +i " + path("CLUB.DTA") + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no way to make a file unwritable for root here";
    }
    int status = run(std::string(PICK_FIRST) + "[13] ");
    // An immutable file would outlive its scratch directory.
    if (geteuid() == 0) {
        EXPECT_EQ(std::system(("chattr -i " + path("CLUB.DTA")).c_str()), 0);
    }
    EXPECT_EQ(status, EXIT_CANNOT_OPEN);
    EXPECT_THAT(output_, HasSubstr("Can't open"));
    EXPECT_EQ(read_file("CLUB.INX"), "old index");
}

TEST_F(Tbxmend, NoMemoryForTheIndexEntryEndsWithStatus13) {
    make_database("CLUB", {"Ann"});
    start_headless_run("  ");
    // The steps of a run are made by hand here, so that allocations fail at one known point. The
    // header is loaded before the refusal starts, and allocation works again before the backend is
    // stopped.
    std::snprintf(base_name, sizeof base_name, "%s", dos("CLUB").c_str());
    ASSERT_EQ(load_header(base_name), HEADER_OK);
    refuse_block_allocations(true);
    int status = prepare_run(repair_run);
    refuse_block_allocations(false);
    stop_backend();
    EXPECT_EQ(status, EXIT_NO_INDEX_MEMORY);
    EXPECT_EQ(read_file("CLUB.INX"), "old index");
}

TEST_F(Tbxmend, KeysTypedDuringThePassesCancelThem) {
    std::vector<std::string> texts(200, "r");
    make_database("CLUB", texts);
    start_headless_run("  ");
    std::snprintf(base_name, sizeof base_name, "%s", dos("CLUB").c_str());
    ASSERT_EQ(load_header(base_name), HEADER_OK);
    ASSERT_EQ(prepare_run(repair_run), EXIT_DONE);
    // The key arrives after the preparation and before the passes, so it is the passes that must
    // notice it. With 200 records there is work left to interrupt, as the record number below 200
    // shows.
    keyboard_event(0x01, 0x011B, 0);  // Esc
    EXPECT_EQ(run_passes(repair_run), RunOutcome::Cancelled);
    stop_backend();
    EXPECT_EQ(repair_run.findings.stopped, STOP_TYPED);
    EXPECT_LT(repair_run.findings.current_record, 200u);
    EXPECT_EQ(read_file("CLUB.DTA").size(), 200u * 10) << "no end marker written";
}

TEST_F(Tbxmend, AFailedWriteDuringThePassesShowsTheCancelScreen) {
    make_database("CLUB", {"Ann", "Bob"});
    reset_faults();
    // The count of 1 makes the first write fail. Faults are cleared before and after the run, so
    // that neither an earlier test nor the checks below are affected.
    arm_fault(FaultOp::Write, 1, EIO);
    // N: no deleted-record pass; the first write is the index pass's. Enter takes the notice,
    // a second Enter the pause of the cancel screen.
    int status = run(std::string(PICK_FIRST) + "N[13][13]");
    reset_faults();
    EXPECT_EQ(status, EXIT_DONE);
    EXPECT_FALSE(std::filesystem::exists(path("CLUB.INX"))) << "the half-built index is deleted";
    std::string shown = last_screen_with("TBXMEND processing canceled.");
    ASSERT_NE(shown, "");
    struct Line {
        int row;  // 0-based
        const char* text;
    };
    const Line lines[] = {{4, "\u25a0 TBXMEND processing canceled."},
                          {6, "\u25a0 Index file deleted.       "},
                          {8, "\u25a0 Database not accessible   "},
                          {9, "  until new index created.  "}};
    for (const Line& l : lines) {
        std::string text = l.text;
        int length = 0;
        for (unsigned char c : text) {
            length += (c & 0xC0) != 0x80;
        }
        // Centring counts characters, not bytes. The first line has 30 characters and starts at 39
        // - 15 = 24; its 32 bytes would give 23. The other three are padded to 28 characters, so
        // they line up at column 25.
        EXPECT_EQ(column_of(line_of(shown, l.row), text), 39 - length / 2) << l.text;
    }
    EXPECT_EQ(column_of(line_of(shown, 3), "\u250c"), 19) << "box from row 4, column 20";
    // The box ends on row 11, below the last line, which its bottom edge would hide on row 10.
    EXPECT_EQ(column_of(line_of(shown, 10), "\u2518"), 59) << "box to row 11, column 60";
    std::string prompt = "TBXMEND processing canceled.  Press (Enter) ";
    // The prompt has 44 characters, its closing blank included, and so starts at 38 - 22 + 1 = 17.
    EXPECT_EQ(column_of(line_of(shown, 12), prompt), 38 - static_cast<int>(prompt.size()) / 2 + 1);
    EXPECT_THAT(output_, Not(HasSubstr("Processing complete.")));
}

TEST_F(Tbxmend, HelpFileHereOrBesideTheProgram) {
    // With no help file about, the path falls back to the place beside the program and the
    // searched places are kept for the help screen. Once the file exists in the current directory
    // that one wins, under its bare name, and the list is emptied.
    find_help_file();
    EXPECT_THAT(help_file_path, ::testing::StartsWith("C:\\"));
    EXPECT_THAT(help_file_path, ::testing::EndsWith("\\TBX.HLP"));
    EXPECT_EQ(help_search.count, 3) << "found no help file, so Alt-H lists the places";
    EXPECT_STREQ(help_search.places[0], "the current directory");
    write_file("TBX.HLP", "help");
    find_help_file();
    EXPECT_STREQ(help_file_path, "TBX.HLP");
    EXPECT_EQ(help_search.count, 0);
}

// Paths in DOS form, written with slashes.
std::string dos_form(std::string path) {
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

TEST(HelpFilePlaces, BesideTheProgramAndInShareBesideItsDirectory) {
    struct Case {
        std::string own, beside, shared;
    };
    // The lengths sit on the limits. "C:/", 42 letters and "/share/tabulix/TBX.HLP" make 3 + 42 +
    // 22 = 67 characters, which fits; 43 letters make 68, and the shared place is left empty.
    // "C:/" and 58 letters pass 60 characters before the next slash, so after the cut the last
    // slash is the root's, and the file beside the program becomes C:/TBX.HLP.
    const std::string d42(42, 'd'), d43(43, 'd'), d50(50, 'd'), d58(58, 'd');
    const Case cases[] = {
        {"C:/usr/bin/tbxmend", "C:/usr/bin/TBX.HLP", "C:/usr/share/tabulix/TBX.HLP"},
        {"C:/opt/Tbx/bin/tbxmend", "C:/opt/Tbx/bin/TBX.HLP", "C:/opt/Tbx/share/tabulix/TBX.HLP"},
        // The root is its own parent.
        {"C:/tbxmend", "C:/TBX.HLP", "C:/share/tabulix/TBX.HLP"},
        {"tbxmend", "TBX.HLP", ""},
        // The shared place is tried while it fits the help file path's 67 characters.
        {"C:/" + d42 + "/b/tbxmend", "C:/" + d42 + "/b/TBX.HLP",
         "C:/" + d42 + "/share/tabulix/TBX.HLP"},
        {"C:/" + d43 + "/b/tbxmend", "C:/" + d43 + "/b/TBX.HLP", ""},
        // Beside the program: the path is cut to 60 characters first; the shared place comes
        // from the whole path.
        {"C:/" + d50 + "/bin/tbxmend", "C:/" + d50 + "/bin/TBX.HLP", ""},
        {"C:/" + d58 + "/tbxmend", "C:/TBX.HLP", "C:/share/tabulix/TBX.HLP"},
    };
    for (const Case& c : cases) {
        char beside[MAX_DOS_PATH];
        char shared[MAX_DOS_PATH];
        help_file_places(dos_form(c.own).c_str(), beside, shared);
        EXPECT_EQ(beside, dos_form(c.beside)) << c.own;
        EXPECT_EQ(shared, dos_form(c.shared)) << c.own;
    }
}

}  // namespace
