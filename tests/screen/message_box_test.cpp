/*
 * Runs the message boxes and the file routines that report through them on a scripted keyboard,
 * then checks the returned key, the tones and the screen. Keys must be queued before a box opens,
 * because the box reads them from inside the call. Each "[302]" in a script records the screen at
 * that moment of the wait, so later checks look at the box after it has gone. Captures, tones and
 * the capture hook are globals that the fixture clears once per test; a test with several passes
 * clears what it counts itself. Most tests end by comparing the screen with the pattern painted at
 * set-up.
 */
#include "screen/message_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_files.h"
#include "screen/report_files.h"
#include "tests/screen/box_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// Builds a script that takes one capture between two groups of keys. With "" and "[333]", then
// CAPTURE and "x" added by the caller, it reads "[302][333][302]x": capture, Right, capture, x.
std::string keys_with(const char* before, const char* after = "") {
    return std::string(before) + CAPTURE + after;
}

}  // namespace

using MessageBox = BoxTest;

TEST_F(MessageBox, ErrorBoxIsSizedByItsLongestLineAndMovesWithArrows) {
    // "Error reading Help file." has 24 characters; the prompt's 27 set the width.
    keys((keys_with("", "[333]") + CAPTURE + "x").c_str());
    // The typed x comes back as 'X': this box returns the key in upper case, while out_of_memory
    // below returns 'k' as typed.
    EXPECT_EQ(error_box("Error reading Help file."), 'X');
    ASSERT_EQ(capture_count, 2);
    // The 27 columns of the prompt plus two borders make 29, so the left edge is (79 - 29 + 1) / 2
    // = 25 and the right edge 53.
    EXPECT_EQ(find_box(0), (BoxPlace{8, 25, 15, 53}));
    EXPECT_EQ(captured_chars(0, 9, 26, 52), "Error:" + std::string(21, ' '));
    EXPECT_EQ(captured_chars(0, 10, 25, 25) + captured_chars(0, 10, 53, 53), "\xC6\xB5");
    EXPECT_EQ(captured_chars(0, 11, 26, 52), std::string(27, ' '));
    EXPECT_EQ(captured_chars(0, 12, 26, 52), "Error reading Help file.   ");
    EXPECT_EQ(captured_chars(0, 13, 26, 52), "Press a key to continue ...");
    EXPECT_EQ(captured_chars(0, 14, 26, 52), std::string(27, ' '));
    EXPECT_EQ(captured_help_blocked[0], 10) << "no help while the box waits";
    // One press of Right shifts both edges by five columns, 25 to 30 and 53 to 58; the rows stay
    // the same.
    EXPECT_EQ(find_box(1), (BoxPlace{8, 30, 15, 58})) << "Right moved the box";
    EXPECT_EQ(help_blocked, 0);
    EXPECT_EQ(tones(), "");
    expect_screen_restored();
}

TEST_F(MessageBox, QuestionBoxTakesOnlyYesNoOrEsc) {
    struct Case {
        const char* keys;
        int result;
        const char* tones;
    };
    // The results are key codes: 89 is 'Y', 78 is 'N' and 27 is Esc, whichever case was typed. In
    // the last case x and Enter are both refused, each with one 800/1 tone, before n ends the box.
    const Case cases[] = {
        {"y", 89, ""}, {"Y", 89, ""},    {"n", 78, ""},
        {"N", 78, ""}, {"[27]", 27, ""}, {"x[13]n", 78, "800/1 800/1 "},
    };
    for (const Case& c : cases) {
        clear_tones();
        // Without this reset the second pass would count two captures, and find_box(0) would still
        // read the first case's screen.
        capture_count = 0;
        keys((keys_with("") + c.keys).c_str());
        EXPECT_EQ(question_box("Remove deleted records?"), c.result) << c.keys;
        EXPECT_EQ(tones(), c.tones) << c.keys;
        ASSERT_EQ(capture_count, 1);
        BoxPlace box = find_box(0);
        EXPECT_EQ(captured_chars(0, box.top + 1, box.left + 1, box.left + 9), "Question:");
        EXPECT_EQ(captured_chars(0, box.top + 5, box.left + 1, box.left + 12), "Press Y or N");
        expect_screen_restored();
    }
}

// The editor's reader passes Ctrl-Break on as a control key; a box still ends on it, so a
// script whose keys run out inside the editor's questions never hangs.
TEST_F(MessageBox, HardCancelEndsABoxInTheEditorToo) {
    for (int editor : {0, 1}) {
        clear_tones();
        keys(keys_with("").c_str());  // nothing after the box: the hard cancel follows
        editor_active = editor;
        // The hard cancel gives the same 27 as Esc. The empty tone list checked below shows that
        // it ends the wait and is not refused like a wrong key.
        EXPECT_EQ(question_box("Do you want to exit?"), 27) << editor;
        editor_active = 0;
        EXPECT_EQ(tones(), "") << editor;
        expect_screen_restored();
    }
}

TEST_F(MessageBox, ABoxFromAHotKeyLeavesTheWaitingBoxItsKeys) {
    // An error box and a notice opened inside the question's key wait reuse the shared
    // descriptor and item list; the question still takes only Y or N afterwards.
    on_capture = [] {
        // The hook clears itself before opening anything, so the second "[302]" in the script only
        // records the screen and opens no further boxes.
        on_capture = nullptr;
        error_box("Inner");
        // wait_box returns without reading a key, so opening and closing it here uses up nothing
        // from the script.
        close_window(wait_box("Working", 'W'));
    };
    // The order matters: "[302]" opens the inner boxes, "[13]" closes the inner error box, x is
    // refused by the question, the second "[302]" records it again and y answers it.
    keys((keys_with("", "[13]") + "x" + CAPTURE + "y").c_str());
    EXPECT_EQ(question_box("Go on?"), 89);
    EXPECT_EQ(tones(), "800/1 ");
    ASSERT_EQ(capture_count, 2);
    EXPECT_TRUE(captures[1] == captures[0]) << "the question is shown as before";
    expect_screen_restored();
}

TEST_F(MessageBox, AskBoxUsesTheCallersPromptAndKeys) {
    keys((keys_with("") + "ba").c_str());
    // The last argument lists the accepted keys in upper case. The script's b is refused with a
    // tone, then a is matched regardless of case and returned as 'A'.
    EXPECT_EQ(ask_box("Overwrite?", "Press A or C", "AC"), 'A');
    EXPECT_EQ(tones(), "800/1 ");
    BoxPlace box = find_box(0);
    EXPECT_EQ(captured_chars(0, box.top + 5, box.left + 1, box.left + 12), "Press A or C");
    expect_screen_restored();
}

TEST_F(MessageBox, WaitBoxReturnsAtOnceWithTheBoxOpen) {
    struct Case {
        char kind;
        const char* heading;
        const char* prompt;
    };
    const Case cases[] = {
        {'W', "Working:", "Please wait ....."},
        {'I', "Information:", "Please wait ....."},
        {'E', "Information:", ""},
    };
    for (const Case& c : cases) {
        int handle = wait_box("Saving", c.kind);
        ASSERT_GE(handle, 1) << c.kind;
        // The widest of heading, prompt and message sets the inner width. For 'W' that is the 17
        // characters of the prompt; for 'E', which has no prompt, it is the 12 of "Information:".
        int width = 0;
        for (const char* text : {c.heading, c.prompt, "Saving"}) {
            width = std::max(width, static_cast<int>(std::string(text).size()));
        }
        // The same centring as for the error box: width 17 gives (79 - 19 + 1) / 2 = 30, and width
        // 12 gives (79 - 14 + 1) / 2 = 33.
        int left = (79 - (width + 2) + 1) / 2;
        auto line = [&](const std::string& text) {
            return text + std::string(static_cast<size_t>(width) - text.size(), ' ');
        };
        EXPECT_EQ(row_chars(8, left, left), "\xDA") << c.kind;
        EXPECT_EQ(row_chars(9, left + 1, left + width), line(c.heading)) << c.kind;
        EXPECT_EQ(row_chars(12, left + 1, left + width), line("Saving")) << c.kind;
        EXPECT_EQ(row_chars(13, left + 1, left + width), line(c.prompt)) << c.kind;
        EXPECT_EQ(row_chars(15, left + width + 1, left + width + 1), "\xD9") << c.kind;
        EXPECT_EQ(row_chars(8, left + 1, left + width).find('\x18'), std::string::npos)
            << "a notice shows no arrows";
        // Checked while the notice is still open: unlike a box that waits for a key, it leaves
        // help unblocked.
        EXPECT_EQ(help_blocked, 0);
        close_window(handle);
        expect_screen_restored();
    }
}

TEST_F(MessageBox, TextBoxGeometry) {
    // The entry starting with \x02 ends the list, and the C after it asks for centred lines. The
    // literal is split because "\x02C" would be read as a single hex escape.
    const char* memory[] = {"", "Insufficient memory available.", "Press a key to continue ...",
                            "\x02"
                            "C"};
    // Position 4 is the middle of the screen. Three lines and two borders take rows 10 to 14; 30
    // characters and two borders take columns 24 to 55.
    int handle = text_box(memory, 4, BOX_DOUBLE);
    ASSERT_GE(handle, 1);
    EXPECT_EQ(row_chars(10, 24, 24) + row_chars(14, 55, 55), "\xC9\xBC") << "rows 10-14, 24-55";
    EXPECT_EQ(row_chars(11, 25, 54), std::string(30, ' '));
    EXPECT_EQ(row_chars(12, 25, 54), "Insufficient memory available.");
    // The prompt is 27 wide in a line of 30. Of the three spare blanks one goes to the left and
    // two to the right.
    EXPECT_EQ(row_chars(13, 25, 54), " Press a key to continue ...  ");
    EXPECT_EQ(high_byte(screen_cell(13, 25)), BOX_ATTR);
    close_window(handle);
    expect_screen_restored();

    const char* left_aligned[] = {"ab", "abcd", "\x02"};
    // Position 0 is the top left corner. The bare "\x02" has no C, so "ab" is padded on its right
    // to the width of "abcd".
    handle = text_box(left_aligned, 0, BOX_SINGLE);
    ASSERT_GE(handle, 1);
    EXPECT_EQ(row_chars(0, 0, 5), "\xDA\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(row_chars(1, 0, 5),
              "\xB3"
              "ab  \xB3");
    EXPECT_EQ(row_chars(2, 0, 5),
              "\xB3"
              "abcd\xB3");
    EXPECT_EQ(row_chars(3, 0, 0), "\xC0");
    close_window(handle);
    expect_screen_restored();

    // All blanks: no frame, so the box is just its line, here at the bottom right.
    const char* unframed[] = {"xyz", "\x02"};
    handle = text_box(unframed, 8, BOX_BLANK);
    ASSERT_GE(handle, 1);
    EXPECT_EQ(row_chars(24, 77, 79), "xyz");
    EXPECT_EQ(window_slot(handle).top, 24);
    EXPECT_EQ(window_slot(handle).left, 77);
    close_window(handle);
    expect_screen_restored();

    const char* nothing[] = {"\x02"};
    const char* empty_lines[] = {"", "", "\x02"};
    // A list without lines and a list of only empty lines both give no box: the result is -1 and
    // nothing is drawn.
    EXPECT_EQ(text_box(nothing, 4, BOX_DOUBLE), -1);
    EXPECT_EQ(text_box(empty_lines, 4, BOX_DOUBLE), -1);
    expect_screen_restored();
}

TEST_F(MessageBox, OutOfMemoryShowsItsBoxWithNoMemoryLeft) {
    // The limit stays at 0 for the rest of the test, so the far_realloc call further down fails as
    // well.
    set_far_memory_limit(0);
    keys((keys_with("") + "k").c_str());
    EXPECT_EQ(out_of_memory(), 'k');
    ASSERT_EQ(capture_count, 1);
    // This box has a double frame, so the search needs the corners 0xC9 and 0xBC in place of the
    // single-line defaults.
    EXPECT_EQ(find_box(0, 0xC9, 0xBC), (BoxPlace{10, 24, 14, 55}));
    EXPECT_EQ(captured_chars(0, 12, 25, 54), "Insufficient memory available.");
    EXPECT_EQ(captured_help_blocked[0], 10);
    EXPECT_EQ(tones(), "800/1 ");
    EXPECT_EQ(help_blocked, 0);
    expect_screen_restored();

    // The allocator shows the same box when it runs out.
    clear_tones();
    capture_count = 0;
    keys((keys_with("") + "[13]").c_str());
    // The caller still gets nullptr, but only after the box has been answered, so the script must
    // hold a key for it.
    EXPECT_EQ(far_realloc(nullptr, 100), nullptr);
    ASSERT_EQ(capture_count, 1);
    EXPECT_EQ(captured_chars(0, 12, 25, 54), "Insufficient memory available.");
    EXPECT_EQ(tones(), "800/1 ");
    expect_screen_restored();
}

TEST_F(MessageBox, MemoryBoxWithTheReserveTakenStillShowsItsText) {
    use_reserve = 1;
    // With use_reserve set, this window takes the reserve slot, which leaves none for the memory
    // box opened next.
    int reserve = open_window(BOX_SINGLE, 0, 0, -2, 3, 0x07);
    ASSERT_EQ(reserve, RESERVE_SLOT);
    ScreenCells with_reserve = screen_cells();
    keys("k");
    EXPECT_EQ(out_of_memory(), 'k');
    EXPECT_EQ(tones(), "800/1 ");
    // Without a window to save what lies beneath, the text is written straight to the screen and
    // stays there after the key. That is why this test does not expect the pattern back.
    EXPECT_EQ(row_chars(12, 25, 54), "Insufficient memory available.") << "left on the screen";
    EXPECT_EQ(screen_cell(10, 24), with_reserve[10 * SCREEN_COLS + 24]) << "no frame drawn";
    close_window(reserve);
}

TEST_F(MessageBox, MoveWithoutMemoryReportsAndKeepsThePlace) {
    on_capture = [] {
        // Setting the limit to what is already in use leaves the open box intact but makes the
        // next allocation fail, which here is the one needed for the move.
        set_far_memory_limit(far_memory_in_use());
        on_capture = nullptr;
    };
    // Right fails for want of memory: the memory box shows and takes the next key.
    keys((keys_with("", "[333][13]") + CAPTURE + "x").c_str());
    EXPECT_EQ(error_box("Disk full"), 'X');
    ASSERT_EQ(capture_count, 2);
    EXPECT_EQ(find_box(1), find_box(0)) << "the box stays where it was";
    EXPECT_EQ(tones(), "800/1 ");
    set_far_memory_limit(-1);
    expect_screen_restored();
}

// File operations that report their own failures, on a scratch folder as drive A:.
class ReportFiles : public BoxTest {
  protected:
    // The base set-up comes first because it starts the headless run. DATA.TXT is written in
    // binary mode, so it holds exactly the five bytes the read test counts. Drive B: is left
    // without a folder.
    void SetUp() override {
        BoxTest::SetUp();
        dir = scratch_.str();
        FILE* file = std::fopen((dir + "/DATA.TXT").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("hello", file);
        std::fclose(file);
        setenv("TBX_DRIVE_A", dir.c_str(), 1);
        unsetenv("TBX_DRIVE_B");
    }
    // Environment variables outlive the fixture object, so the drive mapping is removed here;
    // otherwise later tests in the same process would still see drive A:.
    void TearDown() override {
        reset_dos_files();
        unsetenv("TBX_DRIVE_A");
        BoxTest::TearDown();
    }
    ScratchFolder scratch_{"report-files"};
    std::string dir;
};

TEST_F(ReportFiles, OpenReportsAMissingFileOnlyWhenItMustExist) {
    // Starts at 99 so that the -1 checked below can only have been stored by the failed open.
    int handle = 99;
    keys((keys_with("") + "[13]").c_str());
    EXPECT_EQ(open_with_report(&handle, "A:\\MISSING.HLP", 'M', "Help"), 0);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(tones(), "600/1 600/1 ");
    ASSERT_EQ(capture_count, 1);
    BoxPlace box = find_box(0);
    EXPECT_EQ(captured_chars(0, box.top + 4, box.left + 1, box.left + 22),
              "Cannot open Help file.");
    expect_screen_restored();

    clear_tones();
    capture_count = 0;
    // With 'N' a missing file is an ordinary answer: the result is still 0, but there is no tone
    // and no box, so no keys are queued.
    EXPECT_EQ(open_with_report(&handle, "A:\\MISSING.HLP", 'N', "Help"), 0);
    EXPECT_EQ(tones(), "");
    EXPECT_EQ(capture_count, 0);
    expect_screen_restored();
}

TEST_F(ReportFiles, OpenPutsTheCursorBack) {
    // A position and shape set on purpose, so that a cursor moved or reshaped during the open
    // would show in the checks below.
    set_cursor(3, 7);
    set_cursor_block();
    int handle = 0;
    EXPECT_EQ(open_with_report(&handle, "a:\\data.txt", 'M', "Data"), 1);
    EXPECT_GE(handle, FIRST_FILE_HANDLE);
    CursorView cursor = cursor_view();
    EXPECT_EQ(cursor.row, 3);
    EXPECT_EQ(cursor.col, 7);
    EXPECT_EQ(cursor.shape, CursorShape::Block);
    EXPECT_EQ(video_state.cursor_state, 2);
    close_handle(&handle);
}

TEST_F(ReportFiles, ReadReportsFailuresButNotTheEndOfTheFile) {
    int handle = 0;
    ASSERT_EQ(open_with_report(&handle, "A:\\DATA.TXT", 'M', "Data"), 1);
    char buffer[16] = {};
    EXPECT_EQ(read_with_report(handle, buffer, sizeof buffer, "Data"), 5);
    EXPECT_EQ(std::string(buffer), "hello");
    // A second read at the end of the file returns 0, which is not a failure; only -1 comes with a
    // tone and a box.
    EXPECT_EQ(read_with_report(handle, buffer, sizeof buffer, "Data"), 0);
    EXPECT_EQ(tones(), "");

    // close_handle sets the variable to 0, so the old number is kept to provoke a read on a closed
    // handle.
    int closed = handle;
    close_handle(&handle);
    EXPECT_EQ(handle, 0);
    keys((keys_with("") + "[13]").c_str());
    EXPECT_EQ(read_with_report(closed, buffer, sizeof buffer, "Help"), -1);
    EXPECT_EQ(tones(), "600/1 ");
    ASSERT_EQ(capture_count, 1);
    BoxPlace box = find_box(0);
    // The message has 24 characters, but the 27 of the prompt set the width, and two borders make
    // 29.
    EXPECT_EQ(box.right - box.left + 1, 29);
    EXPECT_EQ(captured_chars(0, box.top + 4, box.left + 1, box.left + 24),
              "Error reading Help file.");
    expect_screen_restored();
}

TEST_F(ReportFiles, CloseHandleLeavesTheStandardHandles) {
    // A real close would set the variable to 0, as in the read test, so 3 and 4 keeping their
    // values shows that they were passed over.
    for (int standard : {0, 3, 4}) {
        int handle = standard;
        close_handle(&handle);
        EXPECT_EQ(handle, standard);
    }
}

TEST_F(ReportFiles, ALongNameIsCutToFitTheBox) {
    std::string name(100, 'n');
    keys((keys_with("") + "[13]").c_str());
    report_file_error("Cannot open ", name.c_str());
    ASSERT_EQ(capture_count, 1);
    EXPECT_EQ(find_box(0), (BoxPlace{8, 0, 15, 79}));
    // The screen has 78 columns between the borders. "Cannot open " takes 12 and " file." 6, so 60
    // of the 100 characters of the name remain.
    std::string shown = "Cannot open " + std::string(60, 'n') + " file.";
    EXPECT_EQ(captured_chars(0, 12, 1, 78), shown);
    expect_screen_restored();
}

TEST(SingleDriveLetter, FollowsTheOneDisketteDrive) {
    struct Case {
        const char* path;
        unsigned char equipment;
        unsigned char current;
        char letter;
    };
    // Bit 0 of the equipment byte says that diskette drives exist, and bits 6 and 7 hold their
    // number less one: 0x21 is one drive, 0x41 two. A letter comes back only when the path names
    // the drive that the single one does not stand for now; '\0' means the path stays as it is.
    const Case cases[] = {
        {"a:\\X", 0x01, 1, 'b'},  // one drive standing for B: keep the case
        {"A:\\X", 0x01, 1, 'B'},  {"b:\\X", 0x21, 0, 'a'},   // the video bits do not matter
        {"B:X", 0x01, 0, 'A'},    {"a:\\X", 0x41, 1, '\0'},  // two diskette drives
        {"a:\\X", 0x00, 1, '\0'},                            // no diskette drive
        {"c:\\X", 0x01, 1, '\0'}, {"\\X", 0x01, 1, '\0'},
        {"a", 0x01, 1, '\0'},     {"", 0x01, 1, '\0'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(single_drive_letter(c.path, c.equipment, c.current), c.letter)
            << c.path << " with equipment " << int{c.equipment};
    }
}

TEST_F(ReportFiles, OneDisketteDriveOpensTheDriveItStandsFor) {
    // Only A: exists. With one diskette drive (standing for A), B: is opened as A:.
    bda_poke(BDA_EQUIPMENT, 0x21);
    int handle = 0;
    EXPECT_EQ(open_with_report(&handle, "b:\\DATA.TXT", 'M', "Data"), 1);
    close_handle(&handle);

    // 0x61 is 0x21 with bit 6 added, so only the drive count differs from the first half. The
    // queued Enter closes the error box.
    bda_poke(BDA_EQUIPMENT, 0x61);  // two drives: B: stays B:, which does not exist
    keys("[13]");
    EXPECT_EQ(open_with_report(&handle, "b:\\DATA.TXT", 'M', "Data"), 0);
    EXPECT_EQ(tones(), "600/1 600/1 ");

    // Only B: exists and DOS has the one drive standing for B (0050:0004 = 1): A: goes to B:.
    setenv("TBX_DRIVE_B", dir.c_str(), 1);
    unsetenv("TBX_DRIVE_A");
    bda_poke(BDA_EQUIPMENT, 0x01);
    bda_poke(BDA_SINGLE_DRIVE, 1);
    clear_tones();
    keys("[13]");
    EXPECT_EQ(open_with_report(&handle, "a:\\DATA.TXT", 'M', "Data"), 1);
    EXPECT_EQ(tones(), "");
    close_handle(&handle);
    // TearDown removes only the mapping of A:, so this test removes the one it made for B:.
    unsetenv("TBX_DRIVE_B");
}
