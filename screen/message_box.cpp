// Message boxes and the memory box; see message_box.h for the model.
#include "screen/message_box.h"

#include <cstring>

#include "input/keys.h"
#include "screen/list_box.h"
#include "screen/video.h"
#include "screen/window.h"

const char KEYS_ANY[] = {LIST_ANY_KEY, '\0'};
const char KEYS_YN[] = "YN";
const char KEYS_NONE[] = "";

namespace {

constexpr int MESSAGE_ITEMS = 5;
constexpr char END_TEXT[] = {LIST_END, '\0'};
constexpr char PRESS_A_KEY[] = "Press a key to continue ...";
constexpr char PLEASE_WAIT[] = "Please wait .....";
constexpr int HELP_BLOCKED_BY_BOX = 10;

constexpr char CENTRED_END[] = {TEXT_END, 'C', '\0'};

// The descriptor and the item list that every message box shares: an empty line, the
// message, the prompt, an empty line, and the end item with the accepted keys. A box opened
// from a hot key while another one waits rewrites them, and the waiting box uses the new
// texts and keys from then on.
ListBoxSpec message_spec;
ListItem message_items[MESSAGE_ITEMS] = {
    {"", "", 0}, {"", "", 0}, {"", "", 0}, {"", "", 0}, {END_TEXT, KEYS_NONE, 0}};

// The memory box's lines: empty, the message, the prompt, the end line (centre all).
const char* memory_lines[4] = {"", "", PRESS_A_KEY, CENTRED_END};

bool is_framed(const char* box) {
    for (int i = 0; box != nullptr && i < 8 && box[i] != '\0'; ++i) {
        if (box[i] != ' ') {
            return true;
        }
    }
    return false;
}

}  // namespace

void reset_message_box() {
    message_spec = ListBoxSpec{};
    for (int i = 0; i < MESSAGE_ITEMS - 1; ++i) {
        message_items[i] = ListItem{"", "", 0};
    }
    message_items[MESSAGE_ITEMS - 1] = ListItem{END_TEXT, KEYS_NONE, 0};
    memory_lines[1] = "";
}

int message_box(const char* text, const char* prompt, const char* heading, const char* keys) {
    message_spec = ListBoxSpec{};
    message_spec.position = 4;
    message_spec.bottom_bound = static_cast<int16_t>(video_state.screen_rows - 1);
    message_spec.right_bound = static_cast<int16_t>(video_state.screen_cols - 1);
    message_items[1].text = text != nullptr ? text : "";
    message_items[2].text = prompt != nullptr ? prompt : "";
    keys = keys != nullptr ? keys : KEYS_NONE;
    message_items[MESSAGE_ITEMS - 1].detail = keys;
    message_spec.mode = keys[0] != '\0' ? LIST_MESSAGE : LIST_NOTICE;

    help_blocked = HELP_BLOCKED_BY_BOX;
    int result = pick_list(message_spec, heading, message_items);
    help_blocked = 0;
    return result;
}

int error_box(const char* text) {
    return message_box(text, PRESS_A_KEY, "Error:", KEYS_ANY);
}

int question_box(const char* text) {
    return message_box(text, "Press Y or N", "Question:", KEYS_YN);
}

int ask_box(const char* text, const char* prompt, const char* keys) {
    return message_box(text, prompt, "Question:", keys);
}

int wait_box(const char* text, char kind) {
    switch (kind) {
        case 'I':
            return message_box(text, PLEASE_WAIT, "Information:", KEYS_NONE);
        case 'W':
            return message_box(text, PLEASE_WAIT, "Working:", KEYS_NONE);
        default:
            return message_box(text, "", "Information:", KEYS_NONE);
    }
}

int text_box(const char* const* lines, int position, const char* box) {
    int count = 0;
    int width = 0;
    while (lines[count] != nullptr && lines[count][0] != TEXT_END) {
        int length = static_cast<int>(std::strlen(lines[count]));
        if (length > width) {
            width = length;
        }
        ++count;
    }
    if (count == 0 || width == 0) {
        return -1;
    }
    bool centred = lines[count] != nullptr && lines[count][1] == 'C';
    int framed = is_framed(box) ? 1 : 0;
    const char* frame = framed != 0 ? box : BOX_BLANK;
    int margin = 2 * framed;
    int box_height = count + margin;
    int box_width = width + margin;

    int left = (video_state.screen_cols - box_width) * (position % 3) / 2;
    int right = left + box_width - 1;
    int bottom;
    switch (position / 3) {
        case 0:
            bottom = box_height - 1;
            break;
        case 1:
            bottom = (box_height + video_state.screen_rows - 2) / 2;
            break;
        default:
            bottom = video_state.screen_rows - 1;
            break;
    }
    int top = bottom - box_height + 1;

    int handle = open_window(frame, top, left, bottom, right, screen_attrs.attr_box);
    // The lines go onto the screen even when the window did not open: the memory box must
    // be readable when not even the reserve slot is left.
    for (int i = 0; i < count; ++i) {
        int offset = centred ? (width - static_cast<int>(std::strlen(lines[i]))) / 2 : 0;
        put_string(lines[i], top + framed + i, left + framed + offset, screen_attrs.attr_box);
    }
    return handle;
}

void memory_box(const char* text) {
    beep(800, 1);
    memory_lines[1] = text != nullptr ? text : "";
    help_blocked = HELP_BLOCKED_BY_BOX;
    int handle = text_box(memory_lines, 4, BOX_DOUBLE);
    read_key();
    close_window(handle);
    help_blocked = 0;
}

int out_of_memory() {
    use_reserve = 1;
    memory_box("Insufficient memory available.");
    return current_key;
}
