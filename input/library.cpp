#include "input/library.h"

#include "input/dos_command.h"
#include "input/field_input.h"
#include "input/help.h"
#include "input/hooks.h"
#include "input/keys.h"
#include "input/memory.h"
#include "input/note.h"
#include "input/smart_keys.h"
#include "screen/far_memory.h"
#include "screen/key_trap.h"
#include "screen/message_box.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"

void reset_library() {
    // Users before the modules they use: the smart keys free their texts through memory,
    // the boxes close through the window table.
    reset_help();
    reset_smart_keys();
    reset_dos_command();
    reset_note();
    reset_field_input();
    reset_keys();
    reset_hooks();
    reset_memory();
    reset_text_cursor();
    reset_message_box();
    reset_window();
    reset_far_memory();
    reset_key_trap();
    reset_video();
}
