// The application's text cursor: where print_text and print_line write next.
//
// text_row and text_column are 1-based (row 1 is the top line); the library operations
// underneath are 0-based. Text is written in attr_normal and the hardware cursor follows.
#pragma once

extern int text_row;     // 1-based row of the next print_text [1]
extern int text_column;  // 1-based column of the next print_text [1]

// Writes text at the text cursor, advances text_column by its length, moves the cursor.
void print_text(const char* text);
// Moves the text cursor to 1-based row and column, then print_text.
void print_text_at(int row, int column, const char* text);
// print_text, then the start of the next row.
void print_line(const char* text);
// print_line with text_column set so that the text is centred on 80 columns.
void centre_line(const char* text);
// A single-line frame in attr_normal over 1-based rows and columns, as the application's
// screens draw their boxes.
void frame_at(int top, int left, int bottom, int right);
// Blanks the whole screen in attr_normal; text cursor and hardware cursor to the top left.
void clear_screen();

void reset_text_cursor();
