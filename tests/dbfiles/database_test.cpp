/*
 * Checks the path and index formats of the database files against small tables of cases. Paths are
 * joined from drive, directory and name, while index entries are built from a record with a header
 * made by header_of, whose offsets tell the builder where each field starts. The last test
 * overwrites a finished entry with the end mark.
 */
#include "dbfiles/database.h"

#include <gtest/gtest.h>

#include "dbfiles/index.h"

namespace {

TEST(BuildPath, CombinesDrivePathAndName) {
    struct Case {
        char drive;
        const char* path;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {'c', "DATA", "myfile", "C:\\DATA\\MYFILE"},
        {'C', "\\DATA\\SUB  ", "MYFILE", "C:\\DATA\\SUB\\MYFILE"},
        {'C', "", "MYFILE", "C:\\MYFILE"},
        {'C', "   ", "MYFILE  ", "C:\\MYFILE"},
        {'C', "\\", "MYFILE", "C:\\MYFILE"},
        {'d', "\\DATA\\", "X", "D:\\DATA\\X"},
        {'C', "DATA", "", "C:\\DATA"},
        {'C', "", nullptr, "C:\\"},
        {'C', "\\data", "*.HDR", "C:\\DATA\\*.HDR"},
    };
    for (const Case& c : cases) {
        char out[MAX_BASE_NAME + 1];
        build_path(c.drive, c.path, c.name, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.path << " + " << (c.name ? c.name : "(null)");
    }
    char small[6];
    // Six bytes hold five characters and the terminator, so the path is cut after the O.
    build_path('C', "\\LONGER", "NAME", small, sizeof small);
    EXPECT_STREQ(small, "C:\\LO");
}

// A header with fields of the given lengths, laid out as the loader does.
DatabaseHeader header_of(std::initializer_list<int> lengths) {
    DatabaseHeader h{};
    // The 1 counts the CR that ends the record, so offsets are the running length less 1: lengths
    // 1 and 3 give offsets 0 and 1 and a record length of 5.
    h.record_length = 1;
    for (int length : lengths) {
        FieldDescriptor& f = h.fields[h.field_count++];
        f.offset = static_cast<uint16_t>(h.record_length - 1);
        f.length = static_cast<int16_t>(length);
        h.record_length += length;
    }
    h.index_entry_length = 2 * h.field_count + 2;
    return h;
}

TEST(IndexEntry, TwoCharactersPerFieldAndTheNumber) {
    struct Case {
        std::initializer_list<int> lengths;
        std::string record;
        uint32_t number;
        std::string expected;
    };
    const Case cases[] = {
        {{10}, "ABcdefghij\r", 4, std::string("AB\x05\x00", 4)},
        {{1, 3}, "XYZW\r", 0, std::string("XYYZ\x01\x00", 6)},
        {{2, 1}, "ABC\r", 0, std::string("ABC\r\x01\x00", 6)},  // the last field lends the CR
        {{2}, "@B\r", 65532, std::string("@B\xFD\xFF", 4)},
    };
    for (const Case& c : cases) {
        DatabaseHeader h = header_of(c.lengths);
        std::string record = c.record + '\0';
        char entry[16] = {};
        // Two characters are taken at each offset even if the field is shorter: "XYZW" with
        // lengths 1 and 3 gives "XY" and "YZ". The number is stored plus 1, low byte first, so
        // 65532 becomes FD FF.
        build_index_entry(h, record.data(), c.number, entry);
        EXPECT_EQ(std::string(entry, static_cast<size_t>(h.index_entry_length)), c.expected)
            << c.record;
    }
}

TEST(IndexEntry, EndMarkKeepsTheRestOfTheEntry) {
    char entry[8] = {'a', 'b', 'c', 'd', 'e', 'f', 1, 0};
    // The mark replaces four bytes; the number in the last two survives.
    mark_end_entry(entry, 8);
    EXPECT_EQ(std::string(entry, 8), std::string("\\(\xFF)ef\x01\x00", 8));
}

}  // namespace
