/*
 * Checks how coded help lines turn into text, first on short hand-written bytes and then on the
 * help file of the build. A topic is split into spans, one for a line, and a span is then decoded
 * by itself into a buffer of fixed size. The last test runs both steps over TBX.HLP and compares
 * the result with its text source, so a change to the coding or the file layout shows up there.
 */
#include "input/help_decode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string decode(const std::string& coded) {
    char out[HELP_LINE_MAX + 1];
    decode_help_line(reinterpret_cast<const uint8_t*>(coded.data()), static_cast<int>(coded.size()),
                     out);
    return out;
}

TEST(HelpDecode, LineCodes) {
    struct Case {
        std::string coded;
        std::string text;
    } cases[] = {
        {"\x02is", "this"},
        {std::string("x\x7f\x05-"), "x-----"},
        {"\xc8", " H"},        // a blank folded into 200 - 128
        {"\x80\xc8", "\xc8"},  // 128 first: no blank pass, 200 stays itself
        {"\x1f"
         "end",
         "the end"},
        {"\xff\x03*", " ***"},  // blank and a repeat
        {"\x01\x03\x1e", "heerar"},
        {std::string("\x7f\x0a=", 3), "=========="},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.coded), c.text) << c.text;
}

TEST(HelpDecode, LongLinesAreCutAtTheLimit) {
    // Byte 127 takes a count and a character: this asks for 127 times a, then 127 times b. The
    // first run alone passes the limit, so 100 a's remain and no b. The literal is in pieces
    // because a and b are hex digits and would join the escape before them.
    std::string coded =
        "\x7f\x7f"
        "a"
        "\x7f\x7f"
        "b";
    EXPECT_EQ(decode(coded), std::string(100, 'a'));
}

TEST(HelpDecode, LineFeedAfterARepeatIsData) {
    // Two header bytes come first, so the title starts at index 2. The 10 at index 6 is the count
    // of the 127 before it and does not end the line, which is therefore the four bytes x, 127, 10
    // and -. The 10 after 255 is a count in the same way.
    const uint8_t topic[] = {1, 9, 'T', 10, 'x', 127, 10, '-', 10, 255, 10, '+', 10};
    HelpLineSpan spans[4];
    ASSERT_EQ(split_help_lines(topic, sizeof topic, spans, 4), 3);
    EXPECT_EQ(spans[0].start, 2);
    EXPECT_EQ(spans[0].length, 1);
    EXPECT_EQ(spans[1].length, 4);
    EXPECT_EQ(spans[2].length, 3);
    // No more spans than asked for, and a last line without its line feed still counts.
    EXPECT_EQ(split_help_lines(topic, sizeof topic - 1, spans, 4), 3);
    EXPECT_EQ(split_help_lines(topic, sizeof topic, spans, 2), 2);
}

// Every topic of the shipped help source decodes from the compiled TBX.HLP to its text.
TEST(HelpFile, EveryShippedTopicRoundTrips) {
    std::ifstream source(std::string(TBX_SOURCE_DIR) + "/help/tbx_help.txt");
    std::ifstream file(std::string(TBX_BINARY_DIR) + "/TBX.HLP", std::ios::binary);
    ASSERT_TRUE(source && file);
    std::map<int, std::vector<std::string>> topics;  // title first, then the body
    std::string line;
    // Stays negative until the first @topic, so lines before it are skipped.
    int number = -1;
    while (std::getline(source, line)) {
        if (line.rfind("@topic ", 0) == 0) {
            std::istringstream words(line.substr(7));
            words >> number;
            std::string title;
            std::getline(words >> std::ws, title);
            topics[number] = {title};
        } else if (number >= 0) {
            topics[number].push_back(line);
        }
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto u8 = reinterpret_cast<const uint8_t*>(bytes.data());
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(u8[at] | u8[at + 1] << 8 | u8[at + 2] << 16 |
                                     u8[at + 3] << 24);
    };
    // The header is a 2-byte section count, then 6 bytes for a section, its table offset first.
    // Section 1 thus has its offset at byte 8.
    uint32_t table = le32(2 + 6 * 1);
    for (auto& [topic, lines] : topics) {
        while (lines.size() > 1 && lines.back().empty())
            lines.pop_back();
        // A topic ends where the next table entry points. An end below the start would wrap to a
        // huge unsigned length and fail the check that follows.
        uint32_t start = le32(table + 4 * topic), end = le32(table + 4 * topic + 4);
        ASSERT_LE(end - start, static_cast<uint32_t>(MAX_HELP_TOPIC_BYTES)) << topic;
        const uint8_t* t = u8 + start;
        // The first byte of a topic counts the lines after the title.
        ASSERT_EQ(t[0] + 1u, lines.size()) << topic;
        HelpLineSpan spans[HELP_LINES_MAX];
        int found = split_help_lines(t, static_cast<int>(end - start), spans, t[0] + 1);
        ASSERT_EQ(found, t[0] + 1) << topic;
        for (int i = 0; i < found; ++i) {
            char out[HELP_LINE_MAX + 1];
            decode_help_line(t + spans[i].start, spans[i].length, out);
            EXPECT_EQ(out, lines[static_cast<size_t>(i)]) << "topic " << topic << " line " << i;
        }
    }
    for (int required : {155, 3, 107, 108, 109, 110, 165, 64, 142, 166, 185, 186}) {
        EXPECT_TRUE(topics.count(required)) << required;
    }
}

}  // namespace
