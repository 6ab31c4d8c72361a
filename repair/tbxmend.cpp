// tbxmend: repairs a damaged database. Without arguments it is the dialogue, whose exit
// status is that of run_tbxmend (repair/flow.h); with arguments, the command line of
// repair/command_line.h.
#include <cstdio>

#include "calc/calculator.h"
#include "input/hooks.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "repair/command_line.h"
#include "repair/fix_log.h"
#include "repair/flow.h"

int main(int argc, char** argv) {
    // Before any file is opened. The profile's passwords never reach a core file.
    if (!open_standard_streams() || !forbid_core_dumps()) {
        return argc > 1 ? STATUS_ERROR : EXIT_CANNOT_OPEN;
    }
    if (argc > 1) {
        return run_command_line(argc, argv);
    }
    start_backend();
    app_hooks.before_dos_command = refresh_open_files;
    app_hooks.on_calculator_key = calc_hot_key;
    int status = run_tbxmend();
    stop_backend();
    // Told once the terminal is back, where it stays readable.
    if (change_log_problem()[0] != '\0') {
        std::fprintf(stderr, "tbxmend: TBX_LOG: %s\n", change_log_problem());
    }
    if (cancelled_database()[0] != '\0') {
        std::fprintf(stderr, "tbxmend: %s: processing canceled; index file deleted\n",
                     text_name(cancelled_database()).c_str());
    }
    return status;
}
