// Resets every module of tbxmend: see app_reset.h.
#include "fuzz/support/app_reset.h"

#include "fuzz/support/scratch.h"
#include "input/keys.h"
#include "input/memory.h"
#include "repair/flow.h"
#include "screen/display.h"
#include "screen/video.h"

void fuzz_reset_application() {
    reset_tbxmend();
    fuzz_reset_platform();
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
