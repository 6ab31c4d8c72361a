#include "platform/keymap.h"

#include <gtest/gtest.h>

#include "platform/terminal_keys.h"

namespace {

TEST(KeyMap, KeyPressesOfTheSpecialCodes) {
    struct Case {
        int code;
        uint8_t scan;
        uint16_t word;
        uint8_t shift;
    } cases[] = {
        {201, 0x48, 0x8D00, SHIFT_CTRL},   {210, 0x03, 0x0300, SHIFT_CTRL},
        {16, 0x19, 0x1910, SHIFT_CTRL},    {-115, 0x4B, 0x7300, SHIFT_CTRL},
        {-15, 0x0F, 0x0F00, SHIFT_LEFT},   {-104, 0x3B, 0x6800, SHIFT_ALT},
        {-1001, 0x1E, 0x1E01, SHIFT_CTRL}, {-1013, 0x32, 0x320D, SHIFT_CTRL},
        {-1008, 0x23, 0x2308, SHIFT_CTRL}, {13, 0x1C, 0x1C0D, 0},
        {-1027, 0x46, 0x0000, SHIFT_CTRL},  // the editor's Ctrl-Break, not Esc
    };
    for (const Case& c : cases) {
        KeyPress p{};
        ASSERT_TRUE(key_press_for_code(c.code, p)) << c.code;
        EXPECT_EQ(p.scan, c.scan) << c.code;
        EXPECT_EQ(p.word, c.word) << c.code;
        EXPECT_EQ(p.shift, c.shift) << c.code;
    }
}

// The headless backend types a character with key_press_for_code, the terminal decoder finds
// the key of the byte the terminal sends for it: both read the one keyboard table and must
// give the same key press for every printable character and every Ctrl-letter.
TEST(KeyMap, NotationAndTerminalTypeCharactersAlike) {
    for (int c = 1; c < 0x7F; ++c) {
        if (c == 8 || c == 9 || c == 13 || c == 27 || (c > 26 && c < 0x20))
            continue;  // Backspace, Tab, Enter, Esc and the Ctrl punctuation have codes of their
                       // own
        KeyPress typed{};
        ASSERT_TRUE(key_press_for_code(c, typed)) << c;
        KeyDecoder decoder;
        reset_key_decoder(decoder);
        const uint8_t byte = static_cast<uint8_t>(c);
        add_key_bytes(decoder, &byte, 1);
        KeyPress decoded{};
        ASSERT_TRUE(next_key(decoder, true, decoded)) << c;
        EXPECT_EQ(decoded.scan, typed.scan) << c;
        EXPECT_EQ(decoded.word, typed.word) << c;
        EXPECT_EQ(decoded.shift, typed.shift) << c;
    }
}

}  // namespace
