// Resets every module of tbxmend: see app_reset.h.
#include "fuzz/support/app_reset.h"

#include "calc/calculator.h"
#include "calc/dates.h"
#include "calc/evaluator.h"
#include "dbfiles/database.h"
#include "dbfiles/index.h"
#include "dbfiles/lookup.h"
#include "dbfiles/records.h"
#include "editor/editor.h"
#include "fuzz/support/scratch.h"
#include "input/dos_command.h"
#include "input/field_input.h"
#include "input/help.h"
#include "input/hooks.h"
#include "input/keys.h"
#include "input/memory.h"
#include "input/smart_keys.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "repair/flow.h"
#include "repair/passes.h"
#include "repair/profile.h"
#include "screen/display.h"
#include "screen/far_memory.h"
#include "screen/key_trap.h"
#include "screen/message_box.h"
#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"

void fuzz_reset_application() {
    fuzz_reset_platform();
    reset_console();
    reset_printer();
    reset_video();
    reset_window();
    reset_far_memory();
    reset_key_trap();
    reset_message_box();
    reset_keys();
    reset_smart_keys();
    reset_help();
    reset_dos_command();
    reset_hooks();
    reset_field_input();
    reset_text_cursor();
    reset_memory();
    reset_editor();
    reset_database();
    reset_records();
    reset_index();
    reset_lookup();
    reset_calculator();
    reset_evaluator();
    reset_dates();
    reset_profile();
    reset_passes();
    reset_flow();
    init_display();
    screen_attrs.fg = 15;
    screen_attrs.fg2 = 7;
    screen_attrs.bg = 0;
    screen_attrs.attr_normal = make_attr(15, 0);
    screen_attrs.attr_second = make_attr(screen_attrs.fg2, screen_attrs.bg);
    screen_attrs.attr_box = reverse_attr(screen_attrs.attr_normal);
    renew_work_buffer(WORK_BUFFER_START_SIZE);
    cancel_flag = 0;
}
