// The dialogue's reporter: see dialogue_reporter.h.
#include "repair/dialogue_reporter.h"

#include "input/dialogs.h"
#include "platform/cancel.h"
#include "platform/pc.h"
#include "repair/progress.h"
#include "screen/key_trap.h"

void DialogueReporter::failure(const RepairRun&, const Failure& failure) {
    show_notice(problem_notice(failure).c_str());
}

void DialogueReporter::stage(const RepairRun&, Stage stage) {
    show_progress_stage(stage);
}

void DialogueReporter::count(const RepairRun&, Counter counter, uint32_t value) {
    switch (counter) {
        case Counter::Record:
            show_record_number(value);
            break;
        case Counter::Deleted:
            show_deleted_count(value);
            break;
        case Counter::Fixes:
            show_fix_count(value);
            break;
    }
}

// The screen is brought up to date too (the terminal limits how often it repaints).
StopRequest DialogueReporter::poll_stop(const RepairRun&) {
    flush_screen();
    return poll_cancel();
}

StopRequest poll_cancel() {
    if (cancel_requested()) {
        clear_cancel_request();
        return StopRequest::Signalled;
    }
    while (bios_key_waiting()) {
        Registers regs;
        regs.ax = 0;
        bios_interrupt(0x16, regs);
        uint8_t character = low_byte(regs.ax);
        if (character == 27) {
            return StopRequest::Typed;
        }
        // Ctrl-C, and Ctrl-Break (the BIOS word 0), also in the keyboard trap's forms.
        if (character == 3 || regs.ax == 0 || regs.ax == TRAPPED_CTRL_BREAK ||
            regs.ax == TRAPPED_CTRL_C) {
            return StopRequest::Signalled;
        }
    }
    return StopRequest::None;
}
