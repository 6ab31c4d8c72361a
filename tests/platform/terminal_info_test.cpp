/*
 * Checks what is derived from the environment before a terminal is used: display options from the
 * terminal's name, and a table from single input bytes to code page 437 characters from the
 * locale. The option tests compare the filled-in structure, or the reason for a refusal, with
 * known terminal entries. The locale tests set environment variables just for the call and remove
 * them before checking.
 */
#include "platform/terminal_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/latin1_locale.h"

namespace {

// The terminfo entries of a Debian system's ncurses-base.
TEST(TerminalRenderOptions, TakeWhatTheEntryHas) {
    struct Case {
        const char* term;
        int colours;
        const char* enter_screen;
        CursorShapes shapes;
        bool can_hide_cursor;
        bool xterm_keys;
    };
    // The xterm-color string is split after the escape because \x takes in every hex digit that
    // follows, so "\x1b7" would be read as one number.
    const Case cases[] = {
        // xterm's own entry counts 8 colours and sets no bright ones.
        {"xterm", 8, "\x1b[?1049h\x1b[22;0;0t", CursorShapes::Decscusr, true, true},
        {"xterm-256color", 16, "\x1b[?1049h\x1b[22;0;0t", CursorShapes::Decscusr, true, true},
        {"xterm-color", 8,
         "\x1b"
         "7\x1b[?47h",
         CursorShapes::None, false, false},
        {"screen", 8, "\x1b[?1049h", CursorShapes::None, true, true},
        {"vt100", 0, "", CursorShapes::None, false, false},
        {"linux", 8, "", CursorShapes::LinuxConsole, true, false},
        // No entry: xterm-compatible.
        {"no-such-terminal", 16, "\x1b[?1049h", CursorShapes::Decscusr, true, true},
        {"", 16, "\x1b[?1049h", CursorShapes::Decscusr, true, true},
    };
    for (const Case& c : cases) {
        // Made new for each terminal, so that nothing set for the previous one can pass for an
        // answer.
        RenderOptions options{};
        char why[200] = "";
        ASSERT_TRUE(terminal_render_options(c.term, true, options, why, sizeof why)) << c.term;
        EXPECT_TRUE(options.utf8) << c.term;
        EXPECT_EQ(options.colours, c.colours) << c.term;
        EXPECT_STREQ(options.enter_screen, c.enter_screen) << c.term;
        EXPECT_EQ(options.shapes, c.shapes) << c.term;
        EXPECT_EQ(options.can_hide_cursor, c.can_hide_cursor) << c.term;
        EXPECT_EQ(options.xterm_keys, c.xterm_keys) << c.term;
    }
}

TEST(TerminalRenderOptions, DumbTerminalIsRefusedWithAReason) {
    RenderOptions options{};
    char why[200] = "";
    EXPECT_FALSE(terminal_render_options("dumb", true, options, why, sizeof why));
    EXPECT_NE(std::string(why).find("\"dumb\" cannot show a full screen"), std::string::npos)
        << why;
}

// A Latin-1 locale, built for the test (skipped where localedef cannot build it).
TEST(LocaleInputMap, SingleByteCharactersBecomeTheirCodePage437Characters) {
    const Latin1Locale latin1;
    if (latin1.dir.empty())
        GTEST_SKIP() << "localedef cannot build a Latin-1 locale here";
    // LOCPATH makes the C library look in the test's directory, and LC_ALL then selects the locale
    // there. Both must be set before the map is built.
    setenv("LOCPATH", latin1.dir.c_str(), 1);
    setenv("LC_ALL", Latin1Locale::NAME, 1);
    // Holds the bytes from 0x80 up, so byte 0xE9 is at index 0x69. An entry of 0 means that the
    // byte types nothing.
    uint8_t map[128];
    locale_input_map(map);
    unsetenv("LC_ALL");
    unsetenv("LOCPATH");
    EXPECT_EQ(map[0xE9 - 0x80], 0x82);  // e acute
    EXPECT_EQ(map[0xFC - 0x80], 0x81);  // u diaeresis
    EXPECT_EQ(map[0xB5 - 0x80], 0xE6);  // micro sign
    EXPECT_EQ(map[0xA4 - 0x80], 0);     // currency sign: not in code page 437
}

TEST(LocaleInputMap, Utf8LocaleMapsNoSingleBytes) {
    setenv("LC_ALL", "C.UTF-8", 1);
    uint8_t map[128];
    locale_input_map(map);
    unsetenv("LC_ALL");
    // In UTF-8 a byte above 127 is only part of a longer character, so none has a meaning alone.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(map[i], 0) << i;
}

}  // namespace
