// PLACEHOLDER: the help viewer is built separately; this file only keeps the reader
// linkable until then.
#include "input/help.h"

#include "input/keys.h"

char help_file_path[HELP_PATH_MAX + 1] = "";

void show_help() {
    if (help_blocked == 0) {
        help_viewer(HELP_SECTION_CONTEXT, help_topic);
    }
}

void help_viewer(int, int) {
    current_key = KEY_NONE;
}

void reset_help() {
    help_file_path[0] = '\0';
}
