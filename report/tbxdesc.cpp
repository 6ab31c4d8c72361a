// tbxdesc's entry point.
#include "platform/process.h"
#include "report/report.h"

int main(int argc, char** argv) {
    // Before any file is opened, so that none becomes a standard stream.
    if (!open_standard_streams()) {
        return REPORT_CANT_OPEN;
    }
    return run_tbxdesc(argc, argv);
}
