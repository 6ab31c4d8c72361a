// The pieces of the database selection that work on the directory: the directory check and
// the header file list.
#include "repair/selection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "dbfiles/records.h"
#include "platform/dos_files.h"
#include "tests/support/scratch_dir.h"

namespace {

// Drive X stands for the scratch directory through TBX_DRIVE_X, so the tests can pass DOS paths.
// The base class is set up first and torn down last, because dir_ has to exist while the variable
// names it.
class Selection : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_dos_files();
        setenv("TBX_DRIVE_X", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TBX_DRIVE_X");
        reset_dos_files();
        ScratchDir::TearDown();
    }
};

// The check runs from SUB rather than from the root of drive X, so a check that changed directory
// to try a name and did not come back would fail the second expectation. An empty name counts as
// existing.
TEST_F(Selection, DirectoryExistsLeavesTheCurrentDirectory) {
    std::filesystem::create_directories(path("SUB/DEEP"));
    std::filesystem::current_path(path("SUB"));
    struct Case {
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {"", true},          {"X:\\", true},      {"X:\\SUB\\DEEP", true},
        {"X:\\SUB\\", true}, {"X:\\NOPE", false}, {"X:\\SUB\\DEEP\\NOPE", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directory_exists(c.name), c.exists) << c.name;
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(path("SUB"))) << c.name;
    }
}

TEST_F(Selection, ListFilesTakesPlainFilesUpToFifty) {
    // Sixty matching files exceed the limit of fifty. Odd numbers are lower case and even ones
    // upper case: 7 gives f07.hdr, 8 gives F08.HDR. Each case has only thirty files, so filling
    // the list takes both.
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, i % 2 ? "f%02d.hdr" : "F%02d.HDR", i);
        write_file(name, "");
    }
    std::filesystem::create_directory(path("DIR.HDR"));
    write_file("OTHER.DTA", "");
    static FileList list;
    ASSERT_EQ(list_files("X:\\*.HDR", list), MAX_LISTED_FILES);
    std::set<std::string> names;
    for (int i = 0; i < MAX_LISTED_FILES; ++i) {
        std::string entry = list[i];
        // An entry is eight name characters and three of the extension, without the dot: F08.HDR
        // is listed as F08, five blanks, HDR.
        ASSERT_EQ(entry.size(), 11u) << entry;
        EXPECT_EQ(entry.substr(3, 5), "     ") << "name part padded to 8: " << entry;
        EXPECT_EQ(entry.substr(8), "HDR") << entry;
        EXPECT_NE(entry.substr(0, 3), "DIR");
        names.insert(entry);
    }
    EXPECT_EQ(names.size(), 50u) << "no file twice";
    EXPECT_EQ(list_files("X:\\*.KEY", list), 0);
}

}  // namespace

namespace {

// The loader shows nothing: its result becomes the notice the dialogue shows (and the
// command line writes).
TEST(HeaderNotice, NamesEachResult) {
    struct Case {
        HeaderResult result;
        const char* notice;
    };
    const Case cases[] = {
        {HEADER_OK, ""},
        {HEADER_NOT_OPENED, "Can't open C:\\DB\\CLUB.HDR"},
        {HEADER_BAD_FIELD, "Invalid HDR file|Please investigate"},
        {HEADER_BAD_LENGTH, "Invalid HDR file|Please investigate"},
        {HEADER_TOO_MANY_FIELDS, "Invalid HDR file|Please investigate"},
        {HEADER_NO_MEMORY, "Not enough RAM for|this operation"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(header_notice(c.result, "C:\\DB\\CLUB"), c.notice) << c.result;
    }
    // The text for a failed read comes from the recorded failure, so the failure has to be noted
    // before the notice is asked for.
    note_record_failure(RecordOp::Read, EIO);
    EXPECT_EQ(header_notice(HEADER_READ_FAILED, "C:\\DB\\CLUB"),
              "Error reading disk|Input/output error");
}

}  // namespace
