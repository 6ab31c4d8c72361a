/*
 * Compares the emulated screen with what the terminal is believed to show and turns the difference
 * into escape sequences and glyphs. For a changed cell, render_screen moves the cursor, switches
 * the style and sends the glyph, and the helpers for these steps leave out whatever RenderState
 * says is already in force. Any code that sends bytes must therefore keep that state in step.
 * Output collects in an OutputBuffer that the caller writes to the terminal. The helpers record
 * their effect even when the buffer refuses the bytes, so a frame that overflows is withdrawn and
 * the state forgotten.
 */
#include "platform/terminal_render.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

// A style is what one SGR state stands for: bits 0-3 foreground (PC colour 0-15), bits 4-6
// background (0-7), bit 7 blink, bit 8 underline (monochrome display only).

namespace {

constexpr int STYLE_BLINK = 0x80;
// Lies above the eight attribute bits, so a colour attribute that style_of passes through can
// never set it.
constexpr int STYLE_UNDERLINE = 0x100;

// PC colour order (blue 1, red 4) to the ANSI order (red 1, blue 4).
constexpr int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Colour attributes already have the layout of a style and pass unchanged. A monochrome attribute
// is reduced to the few looks of that adapter: 0x09 masked with 0x77 is 1, so it is underlined,
// and its bright bit makes the foreground 0x0F, giving 0x10F.
int style_of(uint16_t cell, bool mono) {
    const int attr = cell >> 8;
    if (!mono)
        return attr;
    // The monochrome adapter: 0x70 reverse, 0x00 invisible, foreground 1 underlined, any
    // other foreground normal; bit 3 bright, bit 7 blink.
    const int blink = attr & STYLE_BLINK;
    // The mask ignores the bright and blink bits, so 0xF8 counts as reverse too; the bright bit is
    // dropped and the result is 0xF0.
    if ((attr & 0x77) == 0x70)
        return 0x70 | blink;
    if ((attr & 0x77) == 0x00)
        return blink;
    const int fg = 0x07 | (attr & 0x08);
    const int underline = (attr & 0x77) == 0x01 ? STYLE_UNDERLINE : 0;
    return fg | blink | underline;
}

// Takes the bytes as a whole or not at all, so no sequence is cut in the middle. A shorter piece
// may still fit after a refusal, which is why the overflow flag stays set until someone clears it.
void append_bytes(OutputBuffer& out, const char* bytes, int n) {
    if (out.length + n > MAX_RENDER_OUTPUT) {
        out.overflow = true;
        return;
    }
    std::memcpy(out.bytes + out.length, bytes, static_cast<size_t>(n));
    out.length += n;
}

// In the ASCII case the result points into the caller's buffer and is valid only as long as that
// buffer; in the UTF-8 case the buffer is left unset.
const char* glyph(const RenderState& state, uint16_t cell, char ascii[2]) {
    const auto ch = static_cast<uint8_t>(cell & 0xFF);
    if (state.options.utf8)
        return cp437_utf8(ch);
    ascii[0] = cp437_ascii(ch);
    ascii[1] = '\0';
    return ascii;
}

int glyph_length(const RenderState& state, uint16_t cell) {
    char ascii[2];
    return static_cast<int>(std::strlen(glyph(state, cell, ascii)));
}

void append_glyph(const RenderState& state, uint16_t cell, OutputBuffer& out) {
    char ascii[2];
    const char* text = glyph(state, cell, ascii);
    append_bytes(out, text, static_cast<int>(std::strlen(text)));
}

// SGR parameters that take the terminal from style `from` (-1: unknown) to `to`.
void append_style(RenderState& state, int to, OutputBuffer& out) {
    // Only what differs is sent: from 0x07 to 0x1F, 16 colours give ESC [ 97;44 m, while 8 colours
    // give ESC [ 1;44 m because the hue of the foreground stays 7.
    const int from = state.style;
    if (from == to)
        return;
    char text[64] = "\x1b[";
    int len = 2;
    // A length of 2 means that only ESC [ is there, so the first parameter gets no semicolon. The
    // check before the final m relies on the same number.
    auto param = [&](int value) {
        len += std::snprintf(text + len, sizeof text - static_cast<size_t>(len), "%s%d",
                             len > 2 ? ";" : "", value);
    };
    // From an unknown style everything is reset first. After that, bold, reverse, blink and
    // underline need a parameter only when they are on, but colours are sent in full because the
    // terminal's default colours need not be PC colours.
    const bool all = from < 0;
    if (all)
        param(0);
    const int fg = to & 0x0F;
    const int bg = to >> 4 & 0x07;
    const int old_fg = from & 0x0F;
    const int old_bg = from >> 4 & 0x07;
    const int colours = state.options.colours;
    if (colours < 16) {
        if (all ? (fg & 8) != 0 : (fg & 8) != (old_fg & 8))
            param(fg & 8 ? 1 : 22);
    }
    if (colours == 0) {
        // Without colours a background stands out as reverse video.
        if (all ? bg != 0 : (bg != 0) != (old_bg != 0))
            param(bg != 0 ? 7 : 27);
    } else {
        if (colours == 8 && (all || (fg & 7) != (old_fg & 7)))
            param(30 + ANSI_COLOUR[fg & 7]);
        if (colours == 16 && (all || fg != old_fg))
            param((fg & 8 ? 90 : 30) + ANSI_COLOUR[fg & 7]);
        if (all || bg != old_bg)
            param(40 + ANSI_COLOUR[bg]);
    }
    if (all ? (to & STYLE_BLINK) != 0 : ((to ^ from) & STYLE_BLINK) != 0) {
        param(to & STYLE_BLINK ? 5 : 25);
    }
    if (all ? (to & STYLE_UNDERLINE) != 0 : ((to ^ from) & STYLE_UNDERLINE) != 0) {
        param(to & STYLE_UNDERLINE ? 4 : 24);
    }
    // Styles that differ only in what the terminal cannot show need no sequence ("ESC [ m"
    // would reset everything).
    if (len > 2) {
        text[len++] = 'm';
        append_bytes(out, text, len);
    }
    // Recorded even when nothing was sent: without colours, going from 0x07 to 0x04 changes
    // nothing the terminal could show.
    state.style = to;
}

// The shortest sequence that moves the terminal cursor to (row, col).
int move_sequence(const RenderState& state, int row, int col, char* best) {
    // Begins with an absolute address, which works from any position, and replaces it when a form
    // that relies on the known position is shorter. From row 4, column 10 to row 4, column 12 the
    // candidates are ESC [5;13H (7 bytes), ESC [13G (5) and ESC [2C (4), so the last wins. The
    // caller's buffer must hold 24 bytes.
    char candidate[24];
    int best_len;
    if (row == 0 && col == 0) {
        best_len = std::snprintf(best, 24, "\x1b[H");
    } else if (col == 0) {
        best_len = std::snprintf(best, 24, "\x1b[%dH", row + 1);
    } else {
        best_len = std::snprintf(best, 24, "\x1b[%d;%dH", row + 1, col + 1);
    }
    auto consider = [&](int len) {
        // The length leaves out the terminating zero, so one more byte is copied. On a tie the
        // earlier candidate stays.
        if (len < best_len) {
            std::memcpy(best, candidate, static_cast<size_t>(len) + 1);
            best_len = len;
        }
    };
    const int at_row = state.cursor_row;
    const int at_col = state.cursor_col;
    // The column may be unknown here (-1): a carriage return and ESC [ n G need only the right
    // row, while the relative moves below check for a known column.
    if (at_row == row) {
        if (col == 0)
            consider(std::snprintf(candidate, sizeof candidate, "\r"));
        consider(std::snprintf(candidate, sizeof candidate, "\x1b[%dG", col + 1));
        if (at_col >= 0 && col > at_col) {
            consider(col - at_col == 1
                         ? std::snprintf(candidate, sizeof candidate, "\x1b[C")
                         : std::snprintf(candidate, sizeof candidate, "\x1b[%dC", col - at_col));
        } else if (at_col >= 0 && col < at_col) {
            consider(at_col - col == 1
                         ? std::snprintf(candidate, sizeof candidate, "\x1b[D")
                         : std::snprintf(candidate, sizeof candidate, "\x1b[%dD", at_col - col));
        }
    } else if (at_row >= 0) {
        // This also works with an unknown column, so it is the usual step to the next row after a
        // glyph in the last column.
        if (row == at_row + 1 && col == 0) {
            consider(std::snprintf(candidate, sizeof candidate, "\r\n"));
        }
        // Vertical moves keep the column, so they serve only when it already matches; an unknown
        // column of -1 never does.
        if (at_col == col) {
            const int d = row - at_row;
            if (d > 0) {
                consider(d == 1 ? std::snprintf(candidate, sizeof candidate, "\x1b[B")
                                : std::snprintf(candidate, sizeof candidate, "\x1b[%dB", d));
            } else {
                consider(d == -1 ? std::snprintf(candidate, sizeof candidate, "\x1b[A")
                                 : std::snprintf(candidate, sizeof candidate, "\x1b[%dA", -d));
            }
        }
    }
    return best_len;
}

void move_to(RenderState& state, int row, int col, OutputBuffer& out) {
    if (state.cursor_row == row && state.cursor_col == col)
        return;
    char text[24];
    const int len = move_sequence(state, row, col, text);
    append_bytes(out, text, len);
    state.cursor_row = row;
    state.cursor_col = col;
}

// After a glyph in the last column the cursor stays there or moves on, depending on the
// terminal's width: only its row is known then.
void advance_cursor(RenderState& state, int col) {
    state.cursor_col = col + 1 < SCREEN_COLS ? col + 1 : -1;
}

void append_shape(CursorShapes shapes, bool block, OutputBuffer& out) {
    switch (shapes) {
        case CursorShapes::None:
            break;
        case CursorShapes::Decscusr:
            append_text(out, block ? "\x1b[1 q" : "\x1b[3 q");
            break;
        case CursorShapes::LinuxConsole:
            append_text(out, block ? "\x1b[?6c" : "\x1b[?2c");
            break;
    }
}

void erase_terminal(RenderState& state, OutputBuffer& out) {
    // The colours are reset before erasing because many terminals fill erased cells with the
    // current background.
    append_text(out, "\x1b[0m\x1b[H\x1b[2J");
    // The style is unknown after the reset, since the terminal's defaults match no particular PC
    // attribute; the next glyph therefore gets its colours in full.
    state.style = -1;
    state.cursor_row = 0;
    state.cursor_col = 0;
    for (uint32_t& cell : state.shown) {
        cell = CELL_UNKNOWN;
    }
}

}  // namespace

void clear_output(OutputBuffer& out) {
    out.length = 0;
    out.overflow = false;
}

void append_text(OutputBuffer& out, const char* text) {
    append_bytes(out, text, static_cast<int>(std::strlen(text)));
}

void reset_render_state(RenderState& state, RenderOptions options) {
    state.options = options;
    state.rows = 0;
    forget_shown(state);
}

// Keeps the options and the row count. CELL_UNKNOWN does not fit in 16 bits, so no screen cell
// compares equal to it and each one is painted again.
void forget_shown(RenderState& state) {
    for (uint32_t& cell : state.shown) {
        cell = CELL_UNKNOWN;
    }
    state.cursor_row = -1;
    state.cursor_col = -1;
    state.style = -1;
    state.shape = -1;
    state.visible = -1;
    state.clear_first = true;
}

// Forgetting comes first, as it would wipe the cells and set clear_first again. Cursor and style
// stay unknown, so the first change sends an absolute position and full colours. The row count
// must be at most MAX_SCREEN_ROWS, and a later frame with another count erases the terminal.
void assume_shown(RenderState& state, const uint16_t* cells, int rows) {
    forget_shown(state);
    for (int i = 0; i < rows * SCREEN_COLS; ++i)
        state.shown[i] = cells[i];
    state.rows = rows;
    state.clear_first = false;
}

void render_screen(RenderState& state, const uint16_t* cells, int rows, CursorView cursor,
                   bool mono, OutputBuffer& out) {
    if (rows < 0)
        rows = 0;
    if (rows > MAX_SCREEN_ROWS)
        rows = MAX_SCREEN_ROWS;
    if (rows != state.rows) {
        state.rows = rows;
        state.clear_first = true;
    }
    // On overflow only this frame is taken back; bytes that were in the buffer before stay.
    const int start_length = out.length;
    if (state.clear_first) {
        erase_terminal(state, out);
        state.clear_first = false;
    }
    for (int row = 0; row < rows; ++row) {
        const uint16_t* line = cells + row * SCREEN_COLS;
        uint32_t* shown = state.shown + row * SCREEN_COLS;
        for (int col = 0; col < SCREEN_COLS; ++col) {
            if (line[col] == shown[col])
                continue;
            const int style = style_of(line[col], mono);
            if (state.cursor_row == row && state.cursor_col >= 0 && state.cursor_col < col) {
                // A short gap of unchanged cells in the current style costs less to write
                // again than a cursor move over it.
                char move[24];
                // With the cursor at column 5 and the next change at column 7, the move takes 4
                // bytes. Two ASCII glyphs take 2 and are written again; two line-drawing glyphs in
                // UTF-8 take 6, so the cursor is moved instead.
                const int move_len = move_sequence(state, row, col, move);
                int gap_len = 0;
                bool same_style = true;
                for (int c = state.cursor_col; c < col && same_style; ++c) {
                    // An unknown style of -1 never matches, because style_of returns no negative
                    // value.
                    same_style = style_of(line[c], mono) == state.style;
                    gap_len += glyph_length(state, line[c]);
                }
                if (same_style && gap_len <= move_len) {
                    for (int c = state.cursor_col; c < col; ++c) {
                        append_glyph(state, line[c], out);
                    }
                    // The cursor now stands at the changed cell, so move_to below sends nothing.
                    state.cursor_col = col;
                }
            }
            move_to(state, row, col, out);
            append_style(state, style, out);
            append_glyph(state, line[col], out);
            shown[col] = line[col];
            advance_cursor(state, col);
        }
    }
    const bool visible = cursor.shape != CursorShape::Hidden && cursor.row >= 0 &&
                         cursor.row < rows && cursor.col >= 0 && cursor.col < SCREEN_COLS;
    if (visible) {
        // This comes after painting, since each glyph moves the cursor. A hidden cursor stays
        // where the last glyph left it.
        move_to(state, cursor.row, cursor.col, out);
        // The terminal has no upper-half cursor: a block stands for it.
        const int shape = static_cast<int>(
            cursor.shape == CursorShape::Underline ? CursorShape::Underline : CursorShape::Block);
        if (state.shape != shape) {
            append_shape(state.options.shapes, shape == static_cast<int>(CursorShape::Block), out);
            state.shape = shape;
        }
        if (state.visible != 1) {
            if (state.options.can_hide_cursor)
                append_text(out, "\x1b[?25h");
            state.visible = 1;
        }
    } else if (state.visible != 0) {
        if (state.options.can_hide_cursor)
            append_text(out, "\x1b[?25l");
        // Recorded even if the terminal cannot hide its cursor, so the request is not considered
        // again on each frame.
        state.visible = 0;
    }
    if (out.overflow) {
        // Part of the frame is missing: paint everything the next time.
        out.length = start_length;
        out.overflow = false;
        // Also sets clear_first again, which was cleared above before it was known whether the
        // frame would fit.
        forget_shown(state);
    }
}

RenderOptions xterm_render_options(bool utf8) {
    // The values are matched to the fields of RenderOptions by position, so a change in the order
    // of the fields must be made here and in the Linux console's options too.
    return RenderOptions{utf8,          16,           CursorShapes::Decscusr, true, true,
                         "\x1b[?1049h", "\x1b[?1049l"};
}

RenderOptions linux_console_render_options(bool utf8) {
    return RenderOptions{utf8, 8, CursorShapes::LinuxConsole, true, false, "", ""};
}

void append_enter_sequence(const RenderOptions& options, OutputBuffer& out) {
    append_text(out, options.enter_screen);
    append_text(out, "\x1b=\x1b[?7l");
    // xterm: Alt sends ESC before the key (the setting saved first, to be restored), and
    // keys with modifiers that have no byte of their own are reported (modifyOtherKeys).
    if (options.xterm_keys)
        append_text(out, "\x1b[?1036s\x1b[?1036h\x1b[>4;1m");
}

// Colours are reset before the erase that stands in for a missing alternate screen, so the erased
// screen gets the default background. Switching back comes last, after the modes are restored.
void append_leave_sequence(const RenderOptions& options, OutputBuffer& out) {
    if (options.xterm_keys)
        append_text(out, "\x1b[>4m\x1b[?1036r");
    append_text(out, "\x1b[0m");
    if (options.shapes == CursorShapes::Decscusr)
        append_text(out, "\x1b[0 q");
    if (options.shapes == CursorShapes::LinuxConsole)
        append_text(out, "\x1b[?0c");
    if (options.can_hide_cursor)
        append_text(out, "\x1b[?25h");
    if (options.enter_screen[0] == '\0')
        append_text(out, "\x1b[H\x1b[2J");
    append_text(out, "\x1b[?7h\x1b>");
    append_text(out, options.leave_screen);
}

void append_notice(RenderState& state, const char* text, OutputBuffer& out) {
    forget_shown(state);
    erase_terminal(state, out);
    for (const char* p = text; *p != '\0'; ++p) {
        // Bytes outside printable ASCII become question marks, so no control byte reaches the
        // terminal; a two-byte UTF-8 character shows as two of them.
        const char c = *p >= 0x20 && *p < 0x7F ? *p : '?';
        append_bytes(out, &c, 1);
    }
    if (state.options.can_hide_cursor)
        append_text(out, "\x1b[?25l");
    state.visible = 0;
    state.cursor_row = -1;
    state.cursor_col = -1;
    // The notice is not in the recorded cells, so the next frame has to erase it.
    state.clear_first = true;
}

// An empty variable counts as unset and the next one is asked; if no name is left, the answer is
// false.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* name = lc_all;
    if (name == nullptr || *name == '\0')
        name = lc_ctype;
    if (name == nullptr || *name == '\0')
        name = lang;
    if (name == nullptr)
        return false;
    for (const char* p = name; *p != '\0'; ++p) {
        // The tests run left to right and stop at the first mismatch, so nothing is read past the
        // terminating zero.
        if ((p[0] == 'u' || p[0] == 'U') && (p[1] == 't' || p[1] == 'T') &&
            (p[2] == 'f' || p[2] == 'F')) {
            // Accepts an optional hyphen or underscore: en_US.UTF-8 and en_US.utf8 both reach the
            // 8.
            const char* q = p[3] == '-' || p[3] == '_' ? p + 4 : p + 3;
            if (q[0] == '8')
                return true;
        }
    }
    return false;
}
