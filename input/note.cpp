// The note; see note.h for the model.
#include "input/note.h"

#include <cstdint>
#include <cstring>

#include "platform/pc.h"
#include "screen/video.h"
#include "screen/window.h"

namespace {

struct NoteState {
    bool open;       // a note is showing
    int handle;      // its window
    int cursor_row;  // cursor when it opened (0-based)
    int cursor_col;
    uint32_t opened;  // BIOS tick count when it opened
};

NoteState note;

}  // namespace

void show_note(const char* text) {
    if (note.open)
        close_note();
    note.open = true;
    get_cursor(note.cursor_row, note.cursor_col);
    hide_cursor();
    uint16_t attr = reverse_attr(screen_attrs.attr_normal);
    int length = static_cast<int>(strlen(text));
    int middle = video_state.screen_rows / 2;
    int left = 39 - (length + 4) / 2;
    note.handle = open_window(BOX_SINGLE, middle - 1, left, middle + 1, left + length + 4, attr);
    put_string(text, middle, left + 2, attr);
    note.opened = bios_ticks();
}

void end_note() {
    if (!note.open)
        return;
    uint32_t now = bios_ticks();
    if (now >= note.opened)
        sleep_until_tick(note.opened + NOTE_MIN_TICKS);
    close_note();
}

void close_note() {
    if (!note.open)
        return;
    close_window(note.handle);
    set_cursor(note.cursor_row, note.cursor_col);
    note.open = false;
}

void reset_note() {
    note = NoteState{};
}
