/*
 * Checks the counted allocator behind the screen code: what it does with contents, with the byte
 * count and with the caller's pointer. An artificial limit brings on exhaustion, and the tone log
 * and a screen copy then show whether the memory box came up and went away cleanly. Byte counts
 * are compared with a base taken after set-up.
 */
#include "screen/far_memory.h"

#include <cstring>

#include "tests/screen/screen_fixture.h"

namespace {

class FarMemoryTest : public ScreenTest {
  protected:
    // Bytes in use after set-up; the tests add their own blocks to this figure.
    long base = 0;
    void SetUp() override {
        ScreenTest::SetUp();
        base = far_memory_in_use();
    }
};

TEST_F(FarMemoryTest, ResizeKeepsContentsAndCountsBytes) {
    // A null block makes far_realloc allocate a new one.
    char* block = static_cast<char*>(far_realloc(nullptr, 4));
    ASSERT_NE(block, nullptr);
    memcpy(block, "abcd", 4);
    EXPECT_EQ(far_memory_in_use(), base + 4);
    block = static_cast<char*>(far_realloc(block, 5000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(memcmp(block, "abcd", 4), 0);
    block = static_cast<char*>(far_realloc(block, 2));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(memcmp(block, "ab", 2), 0);
    EXPECT_EQ(far_memory_in_use(), base + 2);
    far_free(block);
    // far_free also clears the caller's pointer, which is why the repeated call below gets null.
    EXPECT_EQ(block, nullptr);
    far_free(block);  // a null block is fine
    EXPECT_EQ(far_memory_in_use(), base);
    EXPECT_EQ(tone_count(), 0);
}

// Each exhaustion path shows the memory box once (its warning beep), puts the screen back and
// yields null; a block that could not grow is kept as it was.
TEST_F(FarMemoryTest, ExhaustionShowsTheMemoryBoxOnceAndKeepsTheOldBlock) {
    paint_pattern();
    ScreenCopy before = copy_screen();
    char* block = static_cast<char*>(far_realloc(nullptr, 10));
    ASSERT_NE(block, nullptr);
    memcpy(block, "012345678", 10);
    EXPECT_EQ(far_realloc(block, static_cast<size_t>(-1)), nullptr) << "no system gives this";
    EXPECT_EQ(tone_count(), 1);
    // The block's 10 bytes now fill the limit exactly, so one more byte must fail, whether in a
    // new block or by growing to 11.
    set_far_memory_limit(base + 10);

    struct Case {
        const char* what;
        void* block;
        size_t size;
    };
    // The table holds a copy of the pointer, which stays valid only because a failed resize
    // neither moves nor frees the block.
    const Case cases[] = {
        {"new block with no room", nullptr, 1},
        {"growing past the limit", block, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_tones();
        EXPECT_EQ(far_realloc(c.block, c.size), nullptr);
        EXPECT_EQ(tone_count(), 1);
        EXPECT_EQ(tone_at(0).frequency, 800);
        EXPECT_EQ(copy_screen(), before) << changed_cells(copy_screen(), before);
    }
    EXPECT_STREQ(block, "012345678");
    EXPECT_EQ(far_memory_in_use(), base + 10);

    clear_tones();
    block = static_cast<char*>(far_realloc(block, 10 - 3));  // shrinking within the limit
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(tone_count(), 0);
    far_free(block);
}

TEST_F(FarMemoryTest, StrdupCopiesReusesAndForgetsOnReset) {
    char* text = nullptr;
    ASSERT_EQ(far_strdup(text, "first", 0), 1);
    EXPECT_STREQ(text, "first");
    ASSERT_EQ(far_strdup(text, "a longer second text", 0), 1);
    EXPECT_STREQ(text, "a longer second text");
    // 20 characters and the terminator; the 6 bytes of "first" are no longer counted.
    EXPECT_EQ(far_memory_in_use(), base + 21);

    char* kept = text;
    // With reset 1 the old pointer is forgotten, not freed, so the count grows by 4 to 25 and the
    // test must free the old block through kept.
    ASSERT_EQ(far_strdup(text, "new", 1), 1);
    EXPECT_NE(text, kept);
    EXPECT_STREQ(kept, "a longer second text") << "reset leaves the old block allocated";
    EXPECT_EQ(far_memory_in_use(), base + 25);

    // With no spare byte, the 13 bytes needed cannot replace the 4 held. The call returns 0 and
    // leaves both pointer and text alone.
    set_far_memory_limit(far_memory_in_use());
    char* before = text;
    EXPECT_EQ(far_strdup(text, "does not fit", 0), 0);
    EXPECT_EQ(text, before);
    EXPECT_STREQ(text, "new");
    far_free(text);
    far_free(kept);
}

}  // namespace
