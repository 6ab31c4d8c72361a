/*
 * Drives the help viewer with scripted keys and checks what its box showed and what it left
 * behind. Each test calls start_ui with its keys, points the viewer at a help file, then opens it
 * through show_help, which goes by help_topic, or through help_viewer with a section and topic.
 * The box is gone when the call returns, so its text is read from the snapshots taken before each
 * key, while the live screen is compared with a copy made beforehand. The files are the built
 * TBX.HLP or byte images put together by help_file, some of them cut or altered.
 */
#include "input/help.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "input/keys.h"
#include "platform/pc.h"
#include "screen/video.h"
#include "tests/input/ui_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// The rows of the screen the box waited on (the snapshot before the key that closed it).
std::vector<std::string> box_screen() {
    auto screens = snapshot_screens();
    // No key taken means no snapshot, and front() on an empty vector is undefined; the empty
    // result makes shows() answer false.
    return screens.empty() ? std::vector<std::string>{} : screens.front();
}

bool shows(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows) {
        if (row.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Appends the low 16 bits, low byte first: 0x0102 becomes the bytes 02 01.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A help file whose context section has the given topics (topic i at index i); sections
// gives the count in the header, every section but 1 empty.
std::string help_file(const std::vector<std::string>& topics, int sections = 2,
                      int32_t length_change = 0) {
    std::string file;
    // The header is a 16-bit section count, then six bytes per section: a 32-bit table offset and
    // a 16-bit topic count. With two sections and one topic the table starts at 14 and the data at
    // 22.
    size_t header = 2 + 6 * static_cast<size_t>(sections);
    size_t table = header;
    size_t data = table + 4 * (topics.size() + 1);
    put16(file, static_cast<uint32_t>(sections));
    for (int s = 0; s < sections; ++s) {
        put32(file, static_cast<uint32_t>(table));
        put16(file, s == 1 ? static_cast<uint32_t>(topics.size()) : 0);
    }
    uint32_t at = static_cast<uint32_t>(data);
    // The table holds one offset more than there are topics, so that each topic's length is the
    // next offset minus its own. length_change moves just the last one, which falsifies the last
    // topic's length and leaves the bytes alone; a negative change wraps in the unsigned sum.
    for (size_t t = 0; t <= topics.size(); ++t) {
        put32(file, at + (t == topics.size() ? static_cast<uint32_t>(length_change) : 0));
        if (t < topics.size())
            at += static_cast<uint32_t>(topics[t].size());
    }
    for (const std::string& t : topics)
        file += t;
    return file;
}

std::string write_help(const std::string& name, const std::string& bytes) {
    std::string path = scratch_path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void use_help_file(const std::string& path) {
    snprintf(help_file_path, sizeof help_file_path, "%s", path.c_str());
}

TEST(HelpViewer, ShowsTheTopicOfThePromptAndAnyKeyCloses) {
    for (const char* key : {"x", "[27]", "[13]"}) {
        start_ui(key);
        use_help_file(std::string(TBX_BINARY_DIR) + "/TBX.HLP");
        help_topic = 155;
        std::vector<uint16_t> before = whole_screen();
        set_cursor(4, 9);
        show_help();
        std::vector<std::string> rows = box_screen();
        EXPECT_TRUE(shows(rows, "Help: The drive of the database")) << key;
        EXPECT_TRUE(shows(rows, "Type the letter of the drive that holds the database")) << key;
        EXPECT_EQ(whole_screen(), before) << key;
        // The key that closed the box is used up and does not reach the prompt underneath.
        EXPECT_EQ(current_key, KEY_NONE);
        EXPECT_EQ(help_blocked, 0);
        EXPECT_EQ(cursor_view().row, 4);
        EXPECT_EQ(cursor_view().col, 9);
    }
}

TEST(HelpViewer, AltHInsideHelpDoesNothing) {
    start_ui("[291]x");
    use_help_file(std::string(TBX_BINARY_DIR) + "/TBX.HLP");
    help_topic = 3;
    show_help();
    // One box only: the Alt-H was taken inside it and the x closed it.
    EXPECT_EQ(snapshot_screens().size(), 2u);
    EXPECT_EQ(current_key, KEY_NONE);
}

TEST(HelpViewer, TopicBytesDecodeIntoTheBox) {
    // Body line: byte 2 (t h) and "is"; a title longer than 70 characters is left out.
    std::string topic = std::string("\x01\x14") + "Title\n" + "\x02is\n";
    // The body packs a run as 7F, a count and a character, so x, 7F, 05 and a dash must show as x
    // and five dashes. The 71 T's are one more than a title may have.
    std::string long_title = std::string("\x01\x14") + std::string(71, 'T') + "\n" + "x\x7f\x05-\n";
    start_ui("x");
    use_help_file(write_help("help_small.hlp", help_file({topic, long_title})));
    help_viewer(1, 0);
    EXPECT_TRUE(shows(box_screen(), "Help: Title"));
    EXPECT_TRUE(shows(box_screen(), "this"));
    start_ui("x");
    use_help_file(scratch_path("help_small.hlp"));
    help_viewer(1, 1);
    EXPECT_TRUE(shows(box_screen(), "x-----"));
    EXPECT_FALSE(shows(box_screen(), "TTTT"));
}

TEST(HelpViewer, DamagedFilesEndHelpQuietlyOrWithTheFileError) {
    std::string topic = std::string("\x01\x05") + "Title\nbody\n";
    std::string eleven = help_file({topic}, 12);
    struct Case {
        const char* name;
        std::string bytes;  // the file ("" for a missing one)
        int topic;
        const char* shown;  // text the screen shows, or null for nothing at all
    } cases[] = {
        {"missing file", "", 0, "Cannot open Help file."},
        {"short header", std::string("\x02", 1), 0, "Error reading Help file."},
        {"short topic", help_file({topic}).substr(0, 25), 0, "Error reading Help file."},
        {"length above the limit", help_file({topic}, 2, 3000), 0, nullptr},
        {"negative length", help_file({topic}, 2, -100), 0, nullptr},
        {"topic past the table", help_file({topic}), 5, nullptr},
        {"more than ten sections", eleven, 0, "Help: Title"},
    };
    for (const Case& c : cases) {
        start_ui("x");
        std::string path = scratch_path("help_missing.hlp");
        if (!c.bytes.empty())
            path = write_help("help_damaged.hlp", c.bytes);
        std::remove((scratch_path("help_missing.hlp")).c_str());
        use_help_file(path);
        std::vector<uint16_t> before = whole_screen();
        help_viewer(1, c.topic);
        EXPECT_EQ(whole_screen(), before) << c.name;
        EXPECT_EQ(current_key, KEY_NONE) << c.name;
        if (c.shown) {
            EXPECT_TRUE(shows(box_screen(), c.shown)) << c.name << "\n"
                                                      << testing::PrintToString(box_screen());
        } else {
            // No snapshot means that the viewer returned without waiting for a key, so nothing was
            // put up even for a moment.
            EXPECT_TRUE(snapshot_screens().empty()) << c.name;
        }
    }
}

}  // namespace
