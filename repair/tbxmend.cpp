// tbxmend: repairs a damaged database. Arguments are ignored; the exit status is that of
// run_tbxmend (repair/flow.h).
#include "calc/calculator.h"
#include "input/hooks.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "repair/flow.h"

int main() {
    // Before any file is opened. The profile's passwords never reach a core file.
    if (!open_standard_streams() || !forbid_core_dumps()) {
        return EXIT_CANNOT_OPEN;
    }
    start_backend();
    app_hooks.before_dos_command = refresh_open_files;
    app_hooks.on_calculator_key = calc_hot_key;
    int status = run_tbxmend();
    stop_backend();
    return status;
}
