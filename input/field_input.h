// Field input: the shared table of input fields and the editor that works on it, and free
// line input echoed through the console.
//
// input_fields holds MAX_INPUT_FIELDS entries; edit_fields(count) edits entries 0 ..
// count-1 in place. A field's length is the length of its text (callers pad it before
// editing; editing never changes it). Rows and columns are 1-based screen positions; the
// columns before and after a field hold its brackets. Entry 0 is borrowed by ask_in_box.
//
// Range texts are pairs (low, high) of allowed characters, compared unsigned; an empty or
// all-blank range text means DEFAULT_RANGE (32 .. 254); "BA" allows nothing.
#pragma once

constexpr int MAX_INPUT_FIELDS = 71;
constexpr int FIELD_TEXT_SIZE = 66;    // bytes of a field's text buffer (65 characters)
constexpr int FIELD_RANGE_SIZE = 55;   // bytes of a range buffer (54 characters)
constexpr int FIELD_NAME_SIZE = 66;    // bytes of a field's name buffer
constexpr int PASTE_SIZE = 1666;       // paste_buffer with its terminator
constexpr int FIELD_LINE_SIZE = 1666;  // the line buffer edit_fields allocates

struct InputField {
    char text[FIELD_TEXT_SIZE];     // contents, padded to the field length
    int row;                        // 1-based screen row
    int column;                     // 1-based column of the first character
    int shown;                      // characters shown; 0 means the text's length
    char ranges[FIELD_RANGE_SIZE];  // allowed characters as a range text
    char name[FIELD_NAME_SIZE];     // the database field's name line, for the caller
};

extern InputField input_fields[MAX_INPUT_FIELDS];
extern char paste_buffer[PASTE_SIZE];  // written by Ctrl-R and the calculator, typed by Ctrl-W

extern const char DEFAULT_RANGE[];          // 32 .. 254
extern const char RANGE_LETTERS[];          // "AZaz"
extern const char RANGE_YES_NO[];           // "YYyyNNnn"
extern const char RANGE_FILE_NAME[];        // characters of DOS file names
extern const char RANGE_FILE_NAME_BLANK[];  // the same and the blank
extern const char RANGE_PATH[];             // file-name characters and \ : blank .
extern const char RANGE_NONE[];             // "BA": no character
extern const char RESPOND_LINE[];           // shown on row 25 while several fields are edited

// True when c lies in one of the pairs of ranges (DEFAULT_RANGE for a blank range text).
bool range_allows(const char* ranges, unsigned char c);
// Edits entries 0 .. count-1; returns the index of the field the cursor ended in.
// current_key tells which key ended input; cancel_flag is set after Esc.
int edit_fields(int count);
// Edits an empty line of at most max_length characters at the cursor into buffer (which
// holds max_length + 1 bytes); empty with cancel_flag set after Esc.
void edit_line(char* buffer, int max_length);
// Blanks the 1-based row across 80 columns in the attribute of its first cell; the text
// cursor goes to its column 1.
void clear_row(int row);

void reset_field_input();
