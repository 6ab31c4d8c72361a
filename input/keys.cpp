// The keyboard reader; see keys.h for the model.
#include "input/keys.h"

int cancel_flag = 0;
KeyCode current_key = 0;
char last_key_char[2] = {0, 0};
char playback_text[PLAYBACK_SIZE] = "";
int insert_mode = 0;
int entry_pause = 0;
int editor_active = 0;
int help_topic = 0;
int help_blocked = 0;
int auto_help = 0;

KeyCode get_key() {
    return KEY_ESC;
}
KeyCode fetch_key() {
    return get_key();
}
int merge_typeahead() {
    return 0;
}
void read_key() {
    current_key = fetch_key();
}
void place_cursor(int, int) {}

void reset_keys() {
    cancel_flag = 0;
    current_key = 0;
    last_key_char[0] = last_key_char[1] = 0;
    playback_text[0] = '\0';
    insert_mode = entry_pause = editor_active = 0;
    help_topic = help_blocked = auto_help = 0;
}
