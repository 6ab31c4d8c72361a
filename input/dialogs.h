// The application's own dialogues: the notice box through which every message of the
// repair goes, the one-line question box, its "Press (Enter)" variant, and the fixed
// messages built on the notice.
//
// Both boxes use a frame of block characters and can be moved with the arrow keys. The row
// and column arguments of ask_in_box and pause_with_message are 0-based screen positions
// of the prompt line.
#pragma once

// The notice's and question box's frame: full blocks at the corners and sides, an upper
// half block along the top, a lower half block along the bottom.
extern const char NOTICE_FRAME[];  // the eight frame bytes
extern const char NOT_FOUND[];     // "Not found": pause_with_message empties playback first

// One line, or two separated by "|": a beep, a box "Press a key to continue ", one key.
// Esc sets cancel_flag; the arrow keys move the box by two rows; Alt-H shows help 165.
void show_notice(const char* text);
// Asks for a one-line answer of width_code % 100 characters with the field input, allowed
// giving the character ranges ("AZaz", "YYyyNNnn", "BA" none). On success result gets the
// answer (width characters and a terminator), upper-cased when upper is set; Esc sets
// cancel_flag and leaves result alone. Up and Down move the box and ask again.
void ask_in_box(const char* prompt, const char* initial, const char* allowed, char* result,
                int width_code, int upper, int row, int column);
// Shows text + ".  Press (Enter) " in a question box centred at row 12 and waits for Enter.
void pause_with_message(const char* text);

// The fixed messages: "File not found - " + name, "Can't open " + name, "Path error - " +
// path, and "Not enough RAM for|this operation", which also sets cancel_flag.
void report_file_not_found(const char* name);
void report_cannot_open(const char* name);
void report_path_error(const char* path);
void report_no_memory();
