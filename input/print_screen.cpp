// Printing the screen; see print_screen.h.
#include "input/print_screen.h"

#include <initializer_list>

#include "platform/pc.h"
#include "platform/printer.h"
#include "screen/video.h"

namespace {

// Every screen character as a printer can print it: frames become + - |, shades #,
// brackets parentheses, the control glyphs letters and signs.
struct PrintMap {
    unsigned char to[256];
};

constexpr PrintMap make_print_map() {
    PrintMap map{};
    // One entry for each code 0 to 31, so 10 prints as #, 12 as 0 and 13 as d; a glyph on screen
    // thus never reaches the printer as a line feed, form feed or carriage return.
    const char controls[] = "0OO@0*T.0o#00dM*><!##@_!^v><L-^v";
    for (int c = 0; c < 256; ++c)
        map.to[c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 32; ++c)
        map.to[c] = static_cast<unsigned char>(controls[c]);
    map.to['['] = '(';
    map.to[']'] = ')';
    map.to[174] = '<';
    map.to[175] = '>';
    // Must run before the two loops for | and -: the range also covers 186, 196 and 205, which
    // they then overwrite.
    for (int c = 180; c <= 218; ++c)
        map.to[c] = '+';
    for (int c : {176, 177, 178, 219, 220, 223})
        map.to[c] = '#';
    for (int c : {179, 186, 221, 222})
        map.to[c] = '|';
    for (int c : {196, 205})
        map.to[c] = '-';
    map.to[249] = '.';
    map.to[250] = '.';
    map.to[254] = 'o';
    map.to[255] = ' ';
    return map;
}

}  // namespace

const PrintMap PRINT_MAP_TABLE = make_print_map();
const unsigned char* const PRINT_MAP = PRINT_MAP_TABLE.to;

void print_screen() {
    int row = 0, col = 0;
    get_cursor(row, col);
    if (printer_open() == 0) {
        char line[SCREEN_COLS + 2];
        for (int r = 0; r < video_state.screen_rows; ++r) {
            for (int c = 0; c < video_state.screen_cols && c < SCREEN_COLS; ++c) {
                // The cursor follows the cell being read, hence the position saved on entry.
                set_cursor(r, c);
                // The cell's low byte is its character; the attribute is dropped.
                line[c] = static_cast<char>(PRINT_MAP[low_byte(get_cell(r, c))]);
            }
            line[SCREEN_COLS] = '\r';
            line[SCREEN_COLS + 1] = '\n';
            // The length is passed explicitly because line has no terminator.
            printer_write(line, SCREEN_COLS + 2);
        }
        printer_write("\f", 1);
        printer_close();
    }
    // Outside the if, so it also runs when the printer did not open.
    set_cursor(row, col);
}
