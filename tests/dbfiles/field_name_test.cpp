// Matching typed names against the current database's field names.
#include "dbfiles/field_name.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

DatabaseHeader sample() {
    DatabaseHeader h{};
    const char* names[] = {"NAMEFIRST", "NAME", "CITY :MASK:", "ABCDEFGHIJKL", "Names"};
    const int lengths[] = {10, 12, 10, 3, 5};
    for (int i = 0; i < 5; ++i) {
        std::snprintf(h.fields[i].name_line, sizeof h.fields[i].name_line, "%-65s", names[i]);
        h.fields[i].length = static_cast<int16_t>(lengths[i]);
    }
    h.field_count = 5;
    return h;
}

TEST(FindField, FirstBeginningOrExactLength) {
    DatabaseHeader h = sample();
    struct Case {
        const char* typed;
        int field;
    } cases[] = {
        {"NAME", 1},  // a later field of exactly the typed length wins
        {"nam", 0},   // else the first field the name begins
        {"NAMES", 4},
        {"namef", 0},
        {"NAME]", 1},
        {"NAME = 5", 1},
        {"NAME:x", 1},
        {"NAME>3", 1},
        {"CITY", 2},    // attribute text after the 12 name characters
                        // does not count
        {"CITYX", -1},  // longer than the field name
        {"XNAME", -1},
        {"", -1},
        {" NAME", -1},
        {"ABCDEFGHIJKLMNOP", 3},  // only 12 characters
                                  // are taken
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_field_in(h, c.typed, nullptr), c.field) << c.typed;
    }
}

TEST(FindField, SubstringSuffix) {
    DatabaseHeader h = sample();
    struct Case {
        const char* typed;
        int start;
        int length;
    } cases[] = {
        {"CITY", 1, 10},     {"CITY,2,3", 2, 3},  {"CITY,9", 9, 2},
        {"CITY,20,3", 1, 3}, {"CITY,2,50", 2, 9}, {"CITY,0,4", 1, 4},
        {"CITY,,4", 1, 4},   {"CITY,x", 1, 10},   {"CITY,10,1", 10, 1},
    };
    for (const auto& c : cases) {
        FieldRange range{};
        ASSERT_EQ(find_field_in(h, c.typed, &range), 2) << c.typed;
        EXPECT_EQ(range.start, c.start) << c.typed;
        EXPECT_EQ(range.length, c.length) << c.typed;
    }
}

}  // namespace
