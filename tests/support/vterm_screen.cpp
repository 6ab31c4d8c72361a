/*
 * Wraps libvterm as a terminal that tests feed with bytes and then query. Fed bytes update the
 * cells and cursor inside libvterm, while property changes and bells arrive through callbacks that
 * store them in the EmulatedTerminal passed as user pointer. The query functions read from one or
 * the other. An opened terminal belongs to the caller until close_emulated_terminal.
 */
#include "tests/support/vterm_screen.h"

#ifdef TBX_HAVE_VTERM

#include <vterm.h>

struct EmulatedTerminal {
    VTerm* vt;            // the emulator
    VTermScreen* screen;  // its screen layer
    bool cursor_visible;  // last CURSORVISIBLE property
    int cursor_shape;     // last CURSORSHAPE property
    int bells;            // BEL bytes seen
    bool alternate;       // last ALTSCREEN property
};

namespace {

int on_settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* term = static_cast<EmulatedTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
        term->cursor_visible = val->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE)
        term->cursor_shape = val->number;
    if (prop == VTERM_PROP_ALTSCREEN)
        term->alternate = val->boolean != 0;
    return 1;
}

int on_bell(void* user) {
    ++static_cast<EmulatedTerminal*>(user)->bells;
    return 1;
}

// Folds three kinds of colour into one int: -1 for the default, the palette index as it is, and
// RGB from 1000 up, clear of the 256 indices. Red 1, green 2, blue 3 gives 1000 + 66051 = 67051.
int colour_index(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx;
    return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
}

VTermScreenCallbacks callbacks() {
    VTermScreenCallbacks cb{};
    cb.settermprop = on_settermprop;
    cb.bell = on_bell;
    return cb;
}

// libvterm keeps the pointer to this table, so it must outlive every terminal.
const VTermScreenCallbacks CALLBACKS = callbacks();

}  // namespace

EmulatedTerminal* open_emulated_terminal(int rows, int cols, bool utf8) {
    auto* term = new EmulatedTerminal{};
    term->vt = vterm_new(rows, cols);
    vterm_set_utf8(term->vt, utf8 ? 1 : 0);
    term->screen = vterm_obtain_screen(term->vt);
    vterm_screen_enable_altscreen(term->screen, 1);
    // Set before the reset, so that the properties the reset announces already reach term.
    vterm_screen_set_callbacks(term->screen, &CALLBACKS, term);
    vterm_screen_reset(term->screen, 1);
    term->cursor_visible = true;
    return term;
}

void close_emulated_terminal(EmulatedTerminal* term) {
    // The screen layer belongs to vt and is freed with it.
    vterm_free(term->vt);
    delete term;
}

void feed_emulated_terminal(EmulatedTerminal* term, const char* bytes, int length) {
    vterm_input_write(term->vt, bytes, static_cast<size_t>(length));
    vterm_screen_flush_damage(term->screen);
}

EmulatedCell emulated_cell(EmulatedTerminal* term, int row, int col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(term->screen, VTermPos{row, col}, &cell);
    EmulatedCell out{};
    // A cell never written holds 0 and is reported as a blank. Only the first code point is taken,
    // so combining marks are left out.
    out.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
    out.fg = colour_index(cell.fg, true);
    out.bg = colour_index(cell.bg, false);
    out.bold = cell.attrs.bold != 0;
    out.blink = cell.attrs.blink != 0;
    out.underline = cell.attrs.underline != 0;
    out.reverse = cell.attrs.reverse != 0;
    return out;
}

// The position comes from the state layer and counts from 0.
void emulated_cursor(EmulatedTerminal* term, int& row, int& col) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(term->vt), &pos);
    row = pos.row;
    col = pos.col;
}

bool emulated_cursor_visible(EmulatedTerminal* term) {
    return term->cursor_visible;
}
int emulated_cursor_shape(EmulatedTerminal* term) {
    return term->cursor_shape;
}
int emulated_bell_count(EmulatedTerminal* term) {
    return term->bells;
}
bool emulated_alternate_screen(EmulatedTerminal* term) {
    return term->alternate;
}

#endif
