/*
 * Renders frames of text cells through render_screen and checks the bytes that come out. With
 * TBX_HAVE_VTERM defined, the bytes are fed to an emulated terminal and compare sets its cells and
 * cursor against what expected_cell works out from the options; the other tests look at the bytes
 * alone. A RenderState remembers between calls what the terminal shows, so it is reset with its
 * options before the first render, and all output made from it must reach the same terminal in
 * order. The last test covers how the locale strings decide on UTF-8.
 */
#include "platform/terminal_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/vterm_screen.h"

namespace {

// Cell attributes keep blue in bit 0 and red in bit 2, ANSI numbers the other way round, so the
// table swaps these bits: 1 (blue) becomes 4 and 6 becomes 3, while 0, 2, 5 and 7 stay.
constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Frame {
    // Row by row, SCREEN_COLS cells each, with the character in the low byte and the attribute in
    // the high byte. render passes only a pointer, so the vector must hold at least rows *
    // SCREEN_COLS cells.
    std::vector<uint16_t> cells;
    CursorView cursor;
};

Frame blank_frame(int rows) {
    return Frame{std::vector<uint16_t>(static_cast<size_t>(rows * SCREEN_COLS), BLANK_CELL),
                 CursorView{0, 0, CursorShape::Underline}};
}

// Advances state as well as returning bytes: a second call with the same frame yields only what
// still differs. The static buffer is cleared on each call, and the result is a copy that outlives
// the next one.
std::string render(RenderState& state, const Frame& f, int rows, bool mono = false) {
    static OutputBuffer out;
    clear_output(out);
    render_screen(state, f.cells.data(), rows, f.cursor, mono, out);
    return std::string(out.bytes, static_cast<size_t>(out.length));
}

#ifdef TBX_HAVE_VTERM

// What the terminal must show for a cell: glyph, colours and attributes.
EmulatedCell expected_cell(uint16_t cell, const RenderOptions& options) {
    const auto ch = static_cast<uint8_t>(cell & 0xFF);
    const int attr = cell >> 8;
    // Cell 0x1E41 has foreground 14 and background 1. With 16 colours that is expected as 8 +
    // ANSI[6] = 11 on ANSI[1] = 4; with 8 colours as 3 on 4 and bold; with none as -1 on -1, bold
    // and reverse.
    const int fg = attr & 0x0F;
    EmulatedCell e{};
    e.ch = options.utf8 ? cp437_code_point(ch) : static_cast<uint32_t>(cp437_ascii(ch));
    // The shift binds tighter than the mask, so bit 7 is dropped here and counts only as blink:
    // 0x9F gives background 1, blinking.
    const int bg = attr >> 4 & 7;
    e.fg = options.colours == 0   ? -1
           : options.colours == 8 ? ANSI[fg & 7]
                                  : (fg & 8) + ANSI[fg & 7];
    e.bg = options.colours == 0 ? -1 : ANSI[bg];
    // Below 16 colours the foreground number has no room for the bright bit, so bold must carry
    // it; with 16 colours bold has to stay off.
    e.bold = options.colours < 16 && (fg & 8) != 0;
    e.reverse = options.colours == 0 && bg != 0;
    e.blink = (attr & 0x80) != 0;
    return e;
}

// Compares every cell and the cursor; returns the first difference, or "".
std::string compare(EmulatedTerminal* term, const Frame& f, int rows,
                    const RenderOptions& options) {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const uint16_t cell = f.cells[static_cast<size_t>(r * SCREEN_COLS + c)];
            const EmulatedCell want = expected_cell(cell, options);
            const EmulatedCell got = emulated_cell(term, r, c);
            // No attribute may lead to an underline here, so got.underline has no counterpart in
            // the expected cell.
            if (got.ch != want.ch || got.fg != want.fg || got.bg != want.bg ||
                got.bold != want.bold || got.blink != want.blink || got.underline ||
                got.reverse != want.reverse) {
                char text[200];
                snprintf(text, sizeof text,
                         "cell %d,%d (%04X): got U+%04X fg %d bg %d bold %d blink %d reverse %d, "
                         "want U+%04X fg %d bg %d bold %d blink %d reverse %d",
                         r, c, cell, got.ch, got.fg, got.bg, got.bold, got.blink, got.reverse,
                         want.ch, want.fg, want.bg, want.bold, want.blink, want.reverse);
                return text;
            }
        }
    }
    // A cursor row equal to rows lies below the frame and counts as hidden, whatever the shape
    // says.
    const bool visible = f.cursor.shape != CursorShape::Hidden && f.cursor.row < rows;
    if (options.can_hide_cursor && emulated_cursor_visible(term) != visible)
        return "cursor visibility";
    if (visible) {
        int row = -1;
        int col = -1;
        emulated_cursor(term, row, col);
        if (row != f.cursor.row || col != f.cursor.col) {
            return "cursor at " + std::to_string(row) + "," + std::to_string(col);
        }
        // Block and UpperHalf are both expected as shape 1; only Underline gives 2.
        if (options.shapes == CursorShapes::Decscusr) {
            const int shape = f.cursor.shape == CursorShape::Underline ? 2 : 1;
            if (emulated_cursor_shape(term) != shape)
                return "cursor shape";
        }
    }
    // Character 7 is a glyph in a cell, but sent raw it would ring the bell.
    if (emulated_bell_count(term) != 0)
        return "a bell rang";
    return "";
}

// A quarter of the characters are drawn from 0 to 31 alone, and the other draws hit that range one
// time in eight, so 11 of 32 are control characters.
uint16_t random_cell(std::mt19937& rng) {
    // Every character and attribute can appear; control characters are frequent.
    const auto ch = static_cast<uint16_t>(rng() % 4 == 0 ? rng() % 32 : rng() % 256);
    static const uint16_t ATTRS[] = {0x07, 0x0F, 0x1E, 0x70, 0x4F, 0x8E, 0xF0};
    const uint16_t attr = rng() % 2 ? ATTRS[rng() % 7] : static_cast<uint16_t>(rng() % 256);
    return static_cast<uint16_t>(attr << 8 | ch);
}

// One random change: a cell, a run along a row, a rectangle, or a whole new screen; then a
// random cursor.
void change(Frame& f, int rows, std::mt19937& rng) {
    const int kind = static_cast<int>(rng() % 10);
    if (kind < 4) {
        f.cells[rng() % f.cells.size()] = random_cell(rng);
    } else if (kind < 7) {
        const size_t start = rng() % f.cells.size();
        const uint16_t cell = random_cell(rng);
        // The limit is drawn anew on each pass: after k cells the run goes on with a chance of
        // (119 - k) / 120, so most runs end long before 119 cells. A run may cross into the next
        // row.
        for (size_t i = start; i < f.cells.size() && i < start + rng() % 120; ++i) {
            f.cells[i] = rng() % 3 ? cell : random_cell(rng);
        }
    } else if (kind < 9) {
        const int top = static_cast<int>(rng() % static_cast<unsigned>(rows));
        const int left = static_cast<int>(rng() % SCREEN_COLS);
        // Up to 8 rows by 30 columns, clipped at the frame's edges: top 22 of 25 rows with a draw
        // of 7 ends at row 24.
        const int bottom = std::min(rows - 1, top + static_cast<int>(rng() % 8));
        const int right = std::min(SCREEN_COLS - 1, left + static_cast<int>(rng() % 30));
        const uint16_t cell = random_cell(rng);
        for (int r = top; r <= bottom; ++r) {
            for (int c = left; c <= right; ++c)
                f.cells[static_cast<size_t>(r * 80 + c)] = cell;
        }
    } else {
        for (uint16_t& cell : f.cells)
            cell = random_cell(rng);
    }
    static const CursorShape SHAPES[] = {CursorShape::Hidden, CursorShape::Underline,
                                         CursorShape::Block, CursorShape::UpperHalf};
    f.cursor.shape = SHAPES[rng() % 4];
    f.cursor.row = static_cast<int>(rng() % static_cast<unsigned>(rows + 1));  // rows: hidden
    f.cursor.col = static_cast<int>(rng() % SCREEN_COLS);
}

// A terminal with neither colours nor cursor shapes nor a cursor that can be hidden.
RenderOptions vt100_options() {
    RenderOptions options = xterm_render_options(false);
    options.colours = 0;
    options.shapes = CursorShapes::None;
    options.can_hide_cursor = false;
    return options;
}

struct TerminalSetup {
    const char* name;
    RenderOptions options;
    int rows;
    int terminal_cols;  // wider than 80: the cursor moves on after the last column
};

TEST(RenderScreen, EmulatorShowsExactlyTheScreenOverRandomChanges) {
    const TerminalSetup setups[] = {
        {"utf-8 xterm", xterm_render_options(true), 25, 80},
        {"ascii xterm", xterm_render_options(false), 25, 80},
        {"utf-8 xterm 50 rows, wide", xterm_render_options(true), 50, 100},
        {"ascii linux", linux_console_render_options(false), 25, 80},
        {"utf-8 linux 43 rows, wide", linux_console_render_options(true), 43, 90},
        {"ascii, no colours, no cursor control", vt100_options(), 25, 80},
    };
    for (const TerminalSetup& s : setups) {
        // The same seed for each setup makes a failing step repeatable, and setups with equal rows
        // get the same frames.
        std::mt19937 rng(1234);
        // Two rows more than the frame, so its last row is not the terminal's bottom one, where a
        // line feed would scroll everything up.
        EmulatedTerminal* term =
            open_emulated_terminal(s.rows + 2, s.terminal_cols, s.options.utf8);
        static OutputBuffer out;
        clear_output(out);
        append_enter_sequence(s.options, out);
        feed_emulated_terminal(term, out.bytes, out.length);
        static RenderState state;
        // The state is static and still describes the previous setup's terminal; without the reset
        // the first render would skip cells the new one has never been sent.
        reset_render_state(state, s.options);
        Frame f = blank_frame(s.rows);
        for (int step = 0; step < 300; ++step) {
            change(f, s.rows, rng);
            // Happens at steps 96, 193 and 290. The emulator keeps its old contents, so the next
            // render must put the frame right without relying on them.
            if (step % 97 == 96)
                forget_shown(state);
            const std::string bytes = render(state, f, s.rows);
            feed_emulated_terminal(term, bytes.data(), static_cast<int>(bytes.size()));
            const std::string diff = compare(term, f, s.rows, s.options);
            ASSERT_EQ(diff, "") << s.name << " step " << step;
        }
        close_emulated_terminal(term);
    }
}

TEST(RenderScreen, EnterAndLeaveUseTheAlternateScreen) {
    EmulatedTerminal* term = open_emulated_terminal(25, 80, true);
    // The 's' at 0,0 marks the primary screen: it must be gone after the enter sequence and back
    // after the leave sequence.
    feed_emulated_terminal(term, "shell", 5);
    static OutputBuffer out;
    clear_output(out);
    append_enter_sequence(xterm_render_options(true), out);
    feed_emulated_terminal(term, out.bytes, out.length);
    EXPECT_TRUE(emulated_alternate_screen(term));
    EXPECT_EQ(emulated_cell(term, 0, 0).ch, static_cast<uint32_t>(' '));
    clear_output(out);
    append_leave_sequence(xterm_render_options(true), out);
    feed_emulated_terminal(term, out.bytes, out.length);
    EXPECT_FALSE(emulated_alternate_screen(term));
    EXPECT_EQ(emulated_cell(term, 0, 0).ch, static_cast<uint32_t>('s'));
    EXPECT_TRUE(emulated_cursor_visible(term));
    close_emulated_terminal(term);
}

// The monochrome adapter's attributes: reverse, invisible, underline, bright and blink.
TEST(RenderScreen, MonochromeAttributesShowAsTheMonochromeDisplayDid) {
    struct Case {
        uint8_t attr;
        int fg, bg;
        bool underline, blink;
    };
    // Colour numbers do not carry over in mono: 0x1E keeps only its bright bit and shows as 15 on
    // 0, while 0x01 and 0x09 turn into underline.
    const Case cases[] = {
        {0x07, 7, 0, false, false}, {0x0F, 15, 0, false, false}, {0x70, 0, 7, false, false},
        {0x00, 0, 0, false, false}, {0x01, 7, 0, true, false},   {0x09, 15, 0, true, false},
        {0x87, 7, 0, false, true},  {0x1E, 15, 0, false, false},
    };
    EmulatedTerminal* term = open_emulated_terminal(25, 80, true);
    RenderState state;
    reset_render_state(state, xterm_render_options(true));
    Frame f = blank_frame(25);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        f.cells[static_cast<size_t>(i)] = static_cast<uint16_t>(cases[i].attr << 8 | 'x');
    }
    const std::string bytes = render(state, f, 25, true);
    feed_emulated_terminal(term, bytes.data(), static_cast<int>(bytes.size()));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const EmulatedCell got = emulated_cell(term, 0, i);
        // The cast to int matters, since a uint8_t would be printed as a character rather than in
        // hex.
        EXPECT_EQ(got.fg, cases[i].fg) << std::hex << int(cases[i].attr);
        EXPECT_EQ(got.bg, cases[i].bg) << std::hex << int(cases[i].attr);
        EXPECT_EQ(got.underline, cases[i].underline) << std::hex << int(cases[i].attr);
        EXPECT_EQ(got.blink, cases[i].blink) << std::hex << int(cases[i].attr);
    }
    close_emulated_terminal(term);
}

#endif  // TBX_HAVE_VTERM

// Strips the escape sequences and CR LF moves; what is left must be glyphs only.
std::string glyph_bytes(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            // Steps over the '[' too, which itself lies in the range 0x40 to 0x7E that ends a
            // sequence. The scan stops on the final byte and the loop's own increment passes it.
            // An ESC without '[' stays in the result and fails the caller's check.
            i += 2;
            while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E))
                ++i;
        } else if (b == '\r' || b == '\n') {
        } else {
            out += bytes[i];
        }
    }
    return out;
}

TEST(RenderScreen, ControlCharactersReachTheTerminalAsGlyphs) {
    Frame f = blank_frame(25);
    // Each character code appears once, filling rows 0 to 2 and 16 cells of row 3.
    for (int i = 0; i < 256; ++i)
        f.cells[static_cast<size_t>(i)] = 0x0700 | i;
    for (bool utf8 : {true, false}) {
        RenderState state;
        reset_render_state(state, xterm_render_options(utf8));
        const std::string glyphs = glyph_bytes(render(state, f, 25));
        std::string expected;
        // After a reset all 2000 cells must be written, blanks included, in row order.
        for (int i = 0; i < 25 * 80; ++i) {
            const auto ch = static_cast<uint8_t>(f.cells[static_cast<size_t>(i)]);
            expected += utf8 ? std::string(cp437_utf8(ch)) : std::string(1, cp437_ascii(ch));
        }
        EXPECT_EQ(glyphs, expected) << (utf8 ? "utf-8" : "ascii");
        // Taken as unsigned, since bytes from 0x80 up would be negative in a signed char and fail
        // the first test.
        for (unsigned char b : glyphs) {
            ASSERT_TRUE(b >= 0x20 && b != 0x7F && (utf8 || b < 0x80)) << int(b);
        }
    }
}

TEST(RenderScreen, UnchangedScreenWritesNothingAndOneCellIsCheap) {
    struct Case {
        const char* what;
        int row, col;       // the changed cell
        uint16_t cell;      // its new contents
        CursorView cursor;  // cursor after the change
    };
    const Case cases[] = {
        {"typed at the cursor", 10, 40, 0x0741, {10, 41, CursorShape::Underline}},
        {"far from a visible cursor", 24, 79, 0x07C4, {0, 0, CursorShape::Underline}},
        {"new colours, hidden cursor", 12, 3, 0x9F31, {25, 79, CursorShape::Hidden}},
        {"graphics glyph, block cursor", 5, 70, 0x07DB, {20, 10, CursorShape::Block}},
    };
    for (const Case& c : cases) {
        RenderState state;
        reset_render_state(state, xterm_render_options(true));
        Frame f = blank_frame(25);
        f.cursor = CursorView{10, 40, CursorShape::Underline};
        // These cases start with the cursor already in its final state, so the bytes counted below
        // hold no change of shape or visibility.
        if (c.cursor.shape == CursorShape::Hidden || c.cursor.shape == CursorShape::Block) {
            f.cursor = c.cursor;
        }
        render(state, f, 25);
        EXPECT_EQ(render(state, f, 25), "") << c.what;
        f.cells[static_cast<size_t>(c.row * 80 + c.col)] = c.cell;
        f.cursor = c.cursor;
        const std::string bytes = render(state, f, 25);
        EXPECT_GT(bytes.size(), 0u) << c.what;
        // Room for a cursor move, colours and the glyph, but not for a redrawn row: moving to row
        // 25, column 80 takes 8 bytes as ESC [25;80H, and a glyph such as 0xC4 takes 3 in UTF-8.
        EXPECT_LE(bytes.size(), 20u) << c.what;
        EXPECT_EQ(render(state, f, 25), "") << c.what;
    }
}

// The arguments stand in order of precedence. Null and empty both count as unset, and the first
// one set decides alone, so "C" wins over a later UTF-8 name.
TEST(LocaleIsUtf8, FirstSetVariableDecides) {
    EXPECT_TRUE(locale_is_utf8(nullptr, nullptr, "en_US.UTF-8"));
    EXPECT_TRUE(locale_is_utf8("C.utf8", nullptr, nullptr));
    EXPECT_FALSE(locale_is_utf8("C", nullptr, "en_US.UTF-8"));
    EXPECT_TRUE(locale_is_utf8("", "de_DE.utf-8", "C"));
    EXPECT_FALSE(locale_is_utf8(nullptr, nullptr, nullptr));
    EXPECT_FALSE(locale_is_utf8(nullptr, nullptr, "POSIX"));
}

}  // namespace
