/*
 * Checks the text helpers on small local buffers, then block and work-buffer allocation, both when
 * memory is granted and when it is refused. The allocation tests begin with start_ui, which resets
 * the library, so cancel_flag and work_buffer bring nothing over from an earlier test.
 */
#include "input/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/keys.h"
#include "tests/input/ui_fixture.h"

namespace {

TEST(TextHelpers, PadCutFillAndCopyCounted) {
    struct {
        const char* text;
        int width;
        const char* want;
    } pads[] = {{"ab", 5, "ab   "}, {"abcdef", 4, "abcd"}, {"", 0, ""}, {"abc", 3, "abc"}};
    for (const auto& c : pads) {
        char buffer[16];
        std::strcpy(buffer, c.text);
        // The width is the exact final length: "ab" to 5 gains three blanks, "abcdef" to 4 loses
        // two characters.
        pad_to_width(buffer, c.width);
        EXPECT_STREQ(buffer, c.want) << c.text << " to " << c.width;
    }
    char blanks[8] = "xxxxxxx";
    fill_blank(blanks, 3);
    EXPECT_STREQ(blanks, "   ");
    // The x's would show behind "abcd" if copy_counted did not end the string itself.
    char copy[8] = "xxxxxxx";
    copy_counted(copy, "abcdef", 4);
    EXPECT_STREQ(copy, "abcd");
}

TEST(RenewBlock, SucceedsEmptyAndClearsCancelFlag) {
    start_ui("");
    // Set beforehand, so that the zero below proves a successful renewal clears it.
    cancel_flag = 1;
    char* block = renew_block(nullptr, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], '\0');
    EXPECT_EQ(cancel_flag, 0);
    block = renew_block(block, 20);  // frees the old block (ASan would see a leak)
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(release_block(block), nullptr);
}

TEST(RenewBlock, ShortageShowsTheNoticeAndSetsCancelFlag) {
    start_ui("x");
    refuse_block_allocations(true);
    EXPECT_EQ(renew_block(nullptr, 10), nullptr);
    EXPECT_EQ(renew_work_buffer(WORK_BUFFER_START_SIZE), -1);
    // Lifted before the assertion that can return early, so the refusal does not outlast this
    // test.
    refuse_block_allocations(false);
    EXPECT_EQ(cancel_flag, 1);
    EXPECT_EQ(work_buffer, nullptr);
    const std::vector<std::vector<std::string>> screens = snapshot_screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens[0][12].find("Not enough RAM for"), std::string::npos);
    EXPECT_NE(screens[0][13].find("this operation"), std::string::npos);
}

TEST(WorkBuffer, RenewKeepsTheSize) {
    start_ui("");
    ASSERT_EQ(renew_work_buffer(WORK_BUFFER_START_SIZE), 0);
    EXPECT_EQ(work_buffer_size, WORK_BUFFER_START_SIZE);
    EXPECT_STREQ(work_buffer, "");
    ASSERT_EQ(renew_work_buffer(1666), 0);
    EXPECT_EQ(work_buffer_size, 1666);
    reset_memory();
    EXPECT_EQ(work_buffer, nullptr);
}

}  // namespace
