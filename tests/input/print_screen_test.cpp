/*
 * Draws a frame and graphic characters, prints the screen to a scratch file and checks the bytes,
 * for screens of 25 and 43 rows.
 */
#include "input/print_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/pc.h"
#include "screen/video.h"
#include "screen/window.h"
#include "tests/input/ui_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PrintScreen, GraphicCharactersPrintAsPlainOnes) {
    for (int rows : {25, 43}) {
        start_ui("");
        select_adapter(Adapter::Vga, 3, rows);
        video_state.screen_rows = static_cast<uint16_t>(rows);
        std::string out = scratch_path("printed.txt");
        // Removed so that output of an earlier round cannot be taken for this one.
        std::remove(out.c_str());
        // Must follow start_ui, which points the same variable at its own file.
        setenv("TBX_PRINTER", out.c_str(), 1);
        draw_frame(0, 0, 2, 6, BOX_SINGLE, 0x07);
        put_string("[abc]", 1, 1, 0x07);
        put_string("\x18\x19\xC9\xB0\xFA\xFE", 1, 10, 0x07);
        set_cursor(3, 4);
        print_screen();
        unsetenv("TBX_PRINTER");
        std::string printed = read_file(out);
        // Each row is 80 characters with CR and LF, and a form feed ends the page: 25 rows make 25
        // * 82 + 1 = 2051 bytes.
        ASSERT_EQ(printed.size(), static_cast<size_t>(rows) * 82 + 1) << rows;
        EXPECT_EQ(printed.substr(0, 7), "+-----+");
        // Offset 82 is the start of the second row. Brackets inside the frame print as
        // parentheses.
        EXPECT_EQ(printed.substr(82, 16), "|(abc)|   ^v+#.o");
        EXPECT_EQ(printed.substr(80, 2), "\r\n");
        EXPECT_EQ(printed.back(), '\f');
        EXPECT_EQ(cursor_view().row, 3);
        EXPECT_EQ(cursor_view().col, 4);
    }
}

}  // namespace
