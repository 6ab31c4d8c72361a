// tbxexport: reads Tabulix databases out to CSV, JSON Lines or SQLite (export/command_line.h).
#include "export/command_line.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    // Before any file is opened, so that no database file can become a standard stream.
    if (!open_standard_streams()) {
        return EXPORT_ERROR;
    }
    return run_export(argc, argv);
}
