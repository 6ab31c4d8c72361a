#include "repair/fix_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A name that is UTF-8 reads back as the same name, so a script finds the file again; a
// byte that belongs to no well-formed sequence is written as its code point, as the
// record bytes are.
TEST(FixLog, JsonNamesKeepTheirUtf8) {
    struct Case {
        const char* name;
        const char* json;
    };
    const Case cases[] = {
        {"clients", "clients"},
        {"\xc3\xbc/clients", "\xc3\xbc/clients"},                            // two bytes
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},  // three, four
        {"a\"b\\c\n", "a\\\"b\\\\c\\u000a"},
        {"\xff", "\\u00ff"},                                   // no lead byte
        {"\xc0\x80", "\\u00c0\\u0080"},                        // overlong
        {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},             // a surrogate
        {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},  // beyond U+10FFFF
        {"\xe2\x82", "\\u00e2\\u0082"},                        // cut short
        {"\xc3\xbc\xbc", "\xc3\xbc\\u00bc"},                   // a continuation too many
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_name(c.name), c.json) << c.name;
    }
}

TEST(FixLog, ADiscardedNewFileIsOneLineWithoutPlace) {
    Finding discarded{Problem::Discarded, 7, 0, nullptr, 0, nullptr, 0, 0, 0};
    EXPECT_EQ(format_change("db", discarded, true),
              "{\"database\":\"db\",\"kind\":\"discarded\"}\n");
    EXPECT_EQ(format_change("db", discarded, false).rfind("db: discarded: ", 0), 0u);
}

}  // namespace
