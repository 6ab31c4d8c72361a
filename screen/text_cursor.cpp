// The application's text cursor; see text_cursor.h.
#include "screen/text_cursor.h"

#include <cstring>

#include "screen/video.h"
#include "screen/window.h"

int text_row = 1;
int text_column = 1;

// text_column may run past 80 while text_row stays; put_string and set_cursor both wrap. Five
// characters from column 78 leave text_column at 83, and the cursor lands in the third column of
// the next row.
void print_text(const char* text) {
    put_string(text, text_row - 1, text_column - 1, screen_attrs.attr_normal);
    text_column += static_cast<int>(std::strlen(text));
    set_cursor(text_row - 1, text_column - 1);
}

void print_text_at(int row, int column, const char* text) {
    text_row = row;
    text_column = column;
    print_text(text);
}

void print_line(const char* text) {
    print_text(text);
    ++text_row;
    text_column = 1;
}

void centre_line(const char* text) {
    // Twenty characters start at column 40 - 10 = 30 and end at 49.
    text_column = 40 - static_cast<int>(std::strlen(text)) / 2;
    print_line(text);
}

void frame_at(int top, int left, int bottom, int right) {
    draw_frame(top - 1, left - 1, bottom - 1, right - 1, BOX_SINGLE, screen_attrs.attr_normal);
}

void clear_screen() {
    clear_area(0, 0, video_state.screen_rows - 1, video_state.screen_cols - 1,
               screen_attrs.attr_normal);
    set_cursor(0, 0);
    text_row = 1;
    text_column = 1;
}

void reset_text_cursor() {
    text_row = 1;
    text_column = 1;
}
