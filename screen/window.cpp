// Windows and frames; see window.h for the model.
#include "screen/window.h"

#include <algorithm>
#include <cstring>

#include "platform/pc.h"
#include "screen/far_memory.h"
#include "screen/video.h"

// Every window keeps the cells it covers in a buffer, so closing or moving it is a matter of
// copying cells back. Opening clips the rectangle, picks a slot, gets a buffer of exactly the
// clipped size, saves the cells, and only then blanks and frames. Closing and moving work from the
// coordinates and buffer recorded in the slot. Overlap is not tracked: closing a window beneath
// another one paints its saved cells over the upper one.
const char BOX_SINGLE[] = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
const char BOX_DOUBLE[] = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
const char BOX_TEE[] = "\xC3\xC4\xB4\xC4\xB4\xC4\xC3\xC4";
const char BOX_DOUBLE_RULE[] = "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
const char BOX_BLANK[] = "        ";
// The literal is split before the C because a hex escape takes every hex digit that follows, and C
// is one. Eight frame characters, the alignment letter, four title characters and the terminator
// fill the 14 bytes.
char BOX_MOVE[14] =
    "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"
    "C\x1B\x18\x19\x1A";

uint16_t use_reserve = 0;

namespace {

// Index 0 is unused so that a handle is its own index.
WindowSlot window_slots[MAX_WINDOWS + 1];
// window_slot returns a reference, so a bad handle needs a real object that outlives the call.
const WindowSlot NO_SLOT;

struct Rect {
    int top, left, bottom, right;
};

// The lower limit of 1 keeps the last row at 0 or more even if screen_rows is 0.
int screen_rows() {
    return std::clamp<int>(video_state.screen_rows, 1, MAX_SCREEN_ROWS);
}

Rect slot_rect(const WindowSlot& slot) {
    return {slot.top, slot.left, slot.bottom, slot.right};
}

// Needs a non-empty rectangle: an inverted one gives a negative span that turns into a huge
// unsigned size. A full screen of 25 rows by 80 columns takes 4000 bytes.
size_t rect_bytes(const Rect& r) {
    return static_cast<size_t>(r.bottom - r.top + 1) * static_cast<size_t>(r.right - r.left + 1) *
           2;
}

// The part of r on the screen; empty (top > bottom or left > right) when none is.
Rect clip_to_screen(Rect r) {
    r.top = std::max(r.top, 0);
    r.left = std::max(r.left, 0);
    r.bottom = std::min(r.bottom, screen_rows() - 1);
    r.right = std::min(r.right, SCREEN_COLS - 1);
    return r;
}

void save_rect(const Rect& r, uint16_t* buffer) {
    save_area(r.top, r.left, r.bottom, r.right, buffer);
}

void restore_rect(const Rect& r, const uint16_t* buffer) {
    restore_area(r.top, r.left, r.bottom, r.right, buffer);
}

bool valid_handle(int handle) {
    return handle >= 1 && handle <= MAX_WINDOWS;
}

// Picks the slot for an open, or 0. The reserve flag is consumed by the caller.
int choose_slot(size_t bytes) {
    if (use_reserve != 0) {
        const WindowSlot& reserve = window_slots[RESERVE_SLOT];
        // There is no fallback to an ordinary slot, since that would allocate. At 80 columns, 52
        // rows take 8320 bytes and fit into RESERVE_SIZE; 53 rows take 8480 and are refused.
        if (reserve.used != 0 || reserve.buffer == nullptr || bytes > RESERVE_SIZE) {
            return 0;
        }
        return RESERVE_SLOT;
    }
    for (int handle = 1; handle < RESERVE_SLOT; handle++) {
        if (window_slots[handle].used == 0) {
            return handle;
        }
    }
    return 0;
}

// The growing animation: from a seed at the centre, columns widen by one on both sides per
// step and rows by one on one side, alternately below and above, each step blanking the
// border of the rectangle reached so far.
void grow_window(const Rect& w, uint16_t attr) {
    int width = w.right - w.left + 1;
    int height = w.bottom - w.top + 1;
    Rect r;
    // The seed lies just left of and above the centre. Rows 10 to 14 have height 5 and start as
    // rows 11 and 12, leaving one row above and two below, which is why growth begins downwards.
    r.left = w.left + width / 2 - 1;
    r.right = r.left + width % 2;
    r.top = w.top + height / 2 - 1;
    r.bottom = r.top + height % 2;
    // A window one cell wide or high would put the seed one cell outside it, on a cell the
    // window never saved.
    r.left = std::max(r.left, w.left);
    // Clamping must follow the computation of right and bottom. With height 1, top starts at w.top
    // - 1 and bottom at w.top; clamping first would push bottom to w.top + 1.
    r.top = std::max(r.top, w.top);
    clear_area(r.top, r.left, r.bottom, r.right, attr);
    bool downwards = true;
    for (;;) {
        draw_frame(r.top, r.left, r.bottom, r.right, BOX_BLANK, attr);
        r.left = std::max(r.left - 1, w.left);
        r.right = std::min(r.right + 1, w.right);
        if (downwards) {
            r.bottom = std::min(r.bottom + 1, w.bottom);
        } else {
            r.top = std::max(r.top - 1, w.top);
        }
        if (r.top == w.top && r.left == w.left && r.bottom == w.bottom && r.right == w.right) {
            return;
        }
        downwards = !downwards;
    }
}

}  // namespace

int open_window(BoxString box, int top, int left, int bottom, int right, uint16_t attr) {
    // Row 0 cannot carry the sign, so a window whose bottom is row 0 is always opened by growing.
    bool instant = bottom < 0;
    if (instant) {
        bottom = -bottom;
    }
    Rect w = clip_to_screen({top, left, bottom, right});
    int handle = 0;
    if (w.top <= w.bottom && w.left <= w.right) {
        handle = choose_slot(rect_bytes(w));
    }
    // The flag is copied after choose_slot has read it and cleared before any return, so a failed
    // open does not pass it on to the next one.
    bool reserve = use_reserve != 0;
    use_reserve = 0;
    if (handle == 0) {
        return -1;
    }
    WindowSlot& slot = window_slots[handle];
    if (!reserve) {
        void* buffer = far_realloc(nullptr, rect_bytes(w));
        if (buffer == nullptr) {
            // The slot has not been touched yet, so it stays free.
            return -1;
        }
        slot.buffer = static_cast<uint16_t*>(buffer);
    }
    slot.top = static_cast<int16_t>(w.top);
    slot.left = static_cast<int16_t>(w.left);
    slot.bottom = static_cast<int16_t>(w.bottom);
    slot.right = static_cast<int16_t>(w.right);
    slot.used = 1;
    // This has to come before any drawing, or the buffer would hold the window's own blanks.
    save_rect(w, slot.buffer);
    if (instant) {
        clear_area(w.top, w.left, w.bottom, w.right, attr);
    } else {
        grow_window(w, attr);
    }
    // draw_frame reads indexes 0 to 8, which a string of a single NUL does not have.
    if (box[0] != '\0') {
        draw_frame(w.top, w.left, w.bottom, w.right, box, attr);
    }
    return handle;
}

int close_window(int handle) {
    if (!valid_handle(handle)) {
        return -1;
    }
    WindowSlot& slot = window_slots[handle];
    if (slot.used == 0) {
        return 0;
    }
    restore_rect(slot_rect(slot), slot.buffer);
    if (handle != RESERVE_SLOT) {
        far_free(slot.buffer);
    }
    slot.used = 0;
    return 0;
}

int move_window(int new_top, int new_left, int handle) {
    if (!valid_handle(handle) || window_slots[handle].used == 0) {
        return -2;
    }
    WindowSlot& slot = window_slots[handle];
    Rect old_place = slot_rect(slot);
    size_t bytes = rect_bytes(old_place);
    // Allocated before the screen changes, so a failure leaves the window as it was. The reserve
    // window needs this copy too.
    uint16_t* contents = static_cast<uint16_t*>(far_realloc(nullptr, bytes));
    if (contents == nullptr) {
        return -1;
    }
    save_rect(old_place, contents);
    // The old place is uncovered before the new one is saved; where the two overlap, the buffer
    // would otherwise pick up the window's own cells.
    restore_rect(old_place, slot.buffer);
    int height = old_place.bottom - old_place.top;
    int width = old_place.right - old_place.left;
    Rect new_place;
    // height is one less than the number of rows. On 25 rows a window on rows 5 to 14 has height
    // 9, so a new_top of 20 becomes 15 and the bottom lands on row 24. The inner max keeps the
    // limits in order, as std::clamp requires.
    new_place.top = std::clamp(new_top, 0, std::max(0, screen_rows() - 1 - height));
    new_place.left = std::clamp(new_left, 0, std::max(0, SCREEN_COLS - 1 - width));
    new_place.bottom = new_place.top + height;
    new_place.right = new_place.left + width;
    slot.top = static_cast<int16_t>(new_place.top);
    slot.left = static_cast<int16_t>(new_place.left);
    slot.bottom = static_cast<int16_t>(new_place.bottom);
    slot.right = static_cast<int16_t>(new_place.right);
    save_rect(new_place, slot.buffer);
    restore_rect(new_place, contents);
    far_free(contents);
    return 0;
}

void draw_frame(int top, int left, int bottom, int right, BoxString box, uint16_t attr) {
    struct Run {
        int index, row, col;
        char direction;
        int count;
    };
    int inner_width = right - left - 1;
    int inner_height = bottom - top - 1;
    const Run runs[] = {
        {0, top, left, 'R', 1},     {1, top, left + 1, 'R', inner_width},
        {2, top, right, 'R', 1},    {3, top + 1, right, 'D', inner_height},
        {4, bottom, right, 'R', 1}, {5, bottom, right - 1, 'L', inner_width},
        {6, bottom, left, 'R', 1},  {7, bottom - 1, left, 'U', inner_height},
    };
    for (const Run& run : runs) {
        // Frames one or two cells wide or high have inner counts of 0 or -1, and those runs are
        // skipped.
        if (run.count > 0) {
            put_run(static_cast<uint8_t>(box[run.index]), run.row, run.col, run.direction, attr,
                    run.count);
        }
    }
    // Index 9 is read only when index 8 is not NUL, so a plain eight-character box is not read
    // past its terminator.
    if (box[8] == '\0' || box[9] == '\0') {
        return;
    }
    const char* title = box + 9;
    int n = static_cast<int>(strlen(title));
    int col;
    switch (box[8]) {
        // With left 10, right 30 and a title of 4, col is 10 + 17 / 2 = 18: seven frame cells
        // before the title, eight after.
        case 'C':
            // When the title is too long the quotient may round the wrong way, but the
            // column then fails the fit test below either way.
            col = left + (right - left - n + 1) / 2;
            break;
        case 'L':
            col = left + 2;
            break;
        case 'R':
            col = right - n - 1;
            break;
        default:
            return;
    }
    // Both corners must stay uncovered. Between columns 10 and 15 a title of 4 fits only centred,
    // at 11; 'L' gives 12 and 'R' gives 10, and both are refused.
    if (col >= left + 1 && col + n <= right) {
        put_string(title, top, col, attr);
    }
}

const WindowSlot& window_slot(int handle) {
    return valid_handle(handle) ? window_slots[handle] : NO_SLOT;
}

void clear_window_table() {
    for (int handle = 1; handle < RESERVE_SLOT; handle++) {
        far_free(window_slots[handle].buffer);
        window_slots[handle] = WindowSlot{};
    }
}

void set_reserve_buffer(uint16_t* buffer) {
    WindowSlot& reserve = window_slots[RESERVE_SLOT];
    // Handing over the buffer already held must not free it, because it is stored again below.
    if (reserve.buffer != buffer) {
        far_free(reserve.buffer);
    }
    reserve = WindowSlot{};
    reserve.buffer = buffer;
}

void reset_window() {
    clear_window_table();
    // A null buffer makes choose_slot refuse reserve opens until a new one is handed over.
    set_reserve_buffer(nullptr);
    use_reserve = 0;
    BOX_MOVE[8] = 'C';
}
