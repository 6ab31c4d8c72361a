// Resets every module of tbxmend: see app_reset.h.
#include "fuzz/support/app_reset.h"

#include "fuzz/support/scratch.h"
#include "input/keys.h"
#include "input/memory.h"
#include "repair/flow.h"
#include "screen/display.h"
#include "screen/video.h"

// Resets the application and then the platform before the display is started, so that the display
// comes up on the fresh machine.
void fuzz_reset_application() {
    reset_tbxmend();
    fuzz_reset_platform();
    init_display();
    set_startup_colours();
    renew_work_buffer(WORK_BUFFER_START_SIZE);
    cancel_flag = 0;
}
