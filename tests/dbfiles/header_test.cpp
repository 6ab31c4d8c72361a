/*
 * Writes small header texts as T.HDR into a scratch directory, loads them with load_header and
 * checks the returned code against the state left in the global database_header. The fixture
 * resets that global and starts a headless run before a test, so the screen can be searched for
 * notices as well. Several tests load more than one text in a row, and what they then read through
 * h belongs to the latest load. The cases sit mostly on both sides of a limit, such as a last
 * field of 1665 and 1666 characters.
 */
#include "dbfiles/header.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dbfiles/database.h"
#include "dbfiles/records.h"
#include "platform/backend.h"
#include "platform/dos_files.h"
#include "platform/faults.h"
#include "platform/headless.h"
#include "tests/support/headless_run.h"
#include "tests/support/scratch_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// n field definitions "F<i>" with the numeric line numeric.
std::string fields(int n, const std::string& numeric) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "F" + std::to_string(i) + "\n" + numeric + "\n";
    }
    return text;
}

std::string screen_lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "|" + std::string(80, static_cast<char>('a' + i)) + "|\n";
    }
    return text;
}

class LoadHeader : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_dos_files();
        reset_database();
        start_headless_run("          ");
    }
    // The backend stops before the base class ends the scratch directory, the reverse of the order
    // in SetUp.
    void TearDown() override {
        stop_backend();
        ScratchDir::TearDown();
    }
    // The name is passed without its extension, which load_header supplies itself. Each call
    // replaces the text of the one before.
    HeaderResult load(const std::string& text) {
        write_file("T.HDR", text);
        return load_header(dos("T").c_str());
    }
    // A reference and not a copy, so it shows the new values after each load.
    const DatabaseHeader& h = database_header;
};

TEST_F(LoadHeader, ResultCodes) {
    struct Case {
        const char* what;
        std::string text;
        HeaderResult result;
    };
    // A window left out takes the field's length, which is why length 0 fails alone but passes
    // with a window of 1. Where two faults meet, the bad length is the one reported: 255 before
    // another field wins over a later row 2 and over a 71st field.
    const Case cases[] = {
        {"plain fields", "TBX\n" + fields(3, "10"), HEADER_OK},
        {"row 2", "A\n10,2\n", HEADER_BAD_FIELD},
        {"column 80", "A\n10,3,80\n", HEADER_BAD_FIELD},
        {"window 1666", "A\n10,3,14,1666\n", HEADER_BAD_FIELD},
        {"length 0 gives window 0", "A\n0\n", HEADER_BAD_FIELD},
        {"length 0 with a window", "A\n0,3,14,1\n", HEADER_OK},
        {"70 fields", fields(70, "1"), HEADER_OK},
        {"71 fields", fields(71, "1"), HEADER_TOO_MANY_FIELDS},
        {"255 before the last", "A\n255\nB\n1\n", HEADER_BAD_LENGTH},
        {"255 before a bad field", "A\n255\nB\n1\nC\n1,2\n", HEADER_BAD_LENGTH},
        {"255 among 71 fields", "A\n255,3,14,1\n" + fields(70, "1"), HEADER_BAD_LENGTH},
        {"negative length", "A\n-1,3,14,1\nB\n1\n", HEADER_BAD_LENGTH},
        {"last field of 1665", "A\n10\nB\n1665,3,14,10\n", HEADER_OK},
        {"last field of 1666", "A\n10\nB\n1666,3,14,10\n", HEADER_BAD_LENGTH},
        {"name line without numeric line", "A\n10\nB\n", HEADER_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.text), c.result) << c.what;
    }
}

TEST_F(LoadHeader, RecordLengthLimit) {
    // 15 fields of 254 and one of 189 or 190: lengths adding up to 3999 or 4000.
    EXPECT_EQ(load(fields(15, "254") + "LAST\n189\n"), HEADER_OK);
    // 15 times 254 is 3810, and 189 more makes 3999; the record takes one byte beyond its fields,
    // which gives 4000.
    EXPECT_EQ(h.record_length, 4000);
    EXPECT_EQ(load(fields(15, "254") + "LAST\n190\n"), HEADER_BAD_LENGTH);
}

TEST_F(LoadHeader, IdentificationLine) {
    struct Case {
        const char* first;
        const char* title;
        int32_t counter;
        int fields;
    };
    const Case cases[] = {
        {"TBX;12,Members\n", "Members", 12, 1},
        {"TBX,Members   \n", "Members", 0, 1},
        {"TBX\n", "", 0, 1},
        {"TBX;2147483647,Big\n", "Big", 2147483647, 1},  // every signed 32-bit value
        {"TBX;-2147483648\n", "", INT32_MIN, 1},
        {"TBX;99999999999\n", "", INT32_MAX, 1},
        {"NOTBX\n5\n", "", 0, 2},  // read again as the first field's name line
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(std::string(c.first) + "NAME\n5\n"), HEADER_OK) << c.first;
        EXPECT_STREQ(h.title, c.title) << c.first;
        EXPECT_EQ(h.counter, c.counter) << c.first;
        EXPECT_EQ(h.field_count, c.fields) << c.first;
    }
}

TEST_F(LoadHeader, FieldLayoutAndDefaults) {
    ASSERT_EQ(load("TBX\nFIRST :99:\n5\nB\n10,,5\nC\n20,5,20,8\n"), HEADER_OK);
    EXPECT_EQ(h.field_count, 3);
    EXPECT_EQ(std::string(h.fields[0].name_line), "FIRST :99:" + std::string(55, ' '));
    EXPECT_EQ(h.fields[0].offset, 0);
    EXPECT_EQ(h.fields[0].row, 3);
    EXPECT_EQ(h.fields[0].column, 14);
    EXPECT_EQ(h.fields[0].window_length, 5);
    EXPECT_EQ(h.fields[1].offset, 5);
    EXPECT_EQ(h.fields[1].row, 5) << "consecutive commas are one separator";
    EXPECT_EQ(h.fields[2].offset, 15);
    EXPECT_EQ(h.fields[2].row, 5);
    EXPECT_EQ(h.fields[2].column, 20);
    EXPECT_EQ(h.fields[2].window_length, 8);
    // The lengths 5, 10 and 20 add up to 35, plus one byte.
    EXPECT_EQ(h.record_length, 36);
    EXPECT_EQ(h.max_field_length, 20);
    // Two bytes for each of the three fields and two more for the entry.
    EXPECT_EQ(h.index_entry_length, 8);

    // Fields without a position fill rows 3 to 23 at column 14, which is 21 fields; the 22nd
    // starts again at row 3 in column 54.
    ASSERT_EQ(load(fields(22, "10")), HEADER_OK);
    EXPECT_EQ(h.fields[20].row, 23);
    EXPECT_EQ(h.fields[20].column, 14);
    EXPECT_EQ(h.fields[21].row, 3);
    EXPECT_EQ(h.fields[21].column, 54);
}

TEST_F(LoadHeader, ScreenSection) {
    ASSERT_EQ(load("A\n5\n" + screen_lines(21)), HEADER_OK);
    // One leading bar and 21 rows of 80 characters make 1681; the bars of the single lines are not
    // kept.
    EXPECT_EQ(std::strlen(h.screen_image), 1681u);
    EXPECT_EQ(h.screen_image[1], 'a');
    EXPECT_EQ(h.screen_image[1680], 'u');
    ASSERT_EQ(load("A\n5\n" + screen_lines(10)), HEADER_OK);
    // Ten lines take indexes 1 to 800, and one blank row follows them, so the length is 1 + 11 *
    // 80.
    EXPECT_EQ(std::strlen(h.screen_image), 881u);
    EXPECT_EQ(std::string(h.screen_image + 801), std::string(80, ' '));
    // Nothing after the section is read.
    ASSERT_EQ(load("A\n5\n|x\nB\n5\n"), HEADER_OK);
    EXPECT_EQ(h.field_count, 1);
}

TEST_F(LoadHeader, DefaultScreenPutsNamesBeforeTheData) {
    // A name starts at the data column less its length less 2: CITY at 14 - 4 - 2 = 8.
    // TWELVE_CHARS would come to 0 and FAR, with its data at column 2, to -3.
    ASSERT_EQ(load("CITY\n20\nTWELVE_CHARS\n5\nFAR\n5,5,2\n"), HEADER_OK);
    auto at = [&](int row, int column, int n) {
        return std::string(h.screen_image + screen_image_index(row, column), n);
    };
    EXPECT_EQ(h.screen_image[0], '|');
    EXPECT_EQ(std::strlen(h.screen_image), 1681u);
    EXPECT_EQ(at(3, 7, 6), " CITY ");          // columns 8 to 11
    EXPECT_EQ(at(4, 1, 13), "TWELVE_CHARS ");  // columns 1 to 12
    EXPECT_EQ(at(4, 13, 1), " ");
    EXPECT_EQ(at(5, 1, 4), "FAR ") << "a start left of column 1 becomes column 1";
}

// The loader only tells: its callers show the notices.
TEST_F(LoadHeader, UnusableHeadersAreCodesAndShowNothing) {
    EXPECT_EQ(load_header(dos("MISSING").c_str()), HEADER_NOT_OPENED);
    EXPECT_EQ(load("A\n10,2\n"), HEADER_BAD_FIELD);
    EXPECT_EQ(h.screen_image[0], '|') << "invalid headers get the default screen too";
    EXPECT_THAT(headless_snapshots(), Not(HasSubstr("Error")));
}

TEST_F(LoadHeader, AFailedReadRefusesTheHeader) {
    write_file("T.HDR", "TBX\n" + fields(40, "5"));
    // The second read fails, so the header is refused even though its beginning could be read.
    arm_fault(FaultOp::Read, 2, EIO);
    EXPECT_EQ(load_header(dos("T").c_str()), HEADER_READ_FAILED);
    reset_faults();
    RecordFailure failure = take_record_failure();
    EXPECT_EQ(failure.op, RecordOp::Read);
    EXPECT_EQ(failure.error, EIO);
}

}  // namespace
