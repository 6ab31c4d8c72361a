// tbxdesc's own header reader and report: any bytes as NAME.HDR, printed to /dev/null.
// Also the name handling of the typed database name (the input's first line).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz/support/scratch.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "report/clause.h"
#include "report/report.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TBX_PRINTER", "/dev/null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_reset_platform();
    reset_printer();

    // The first line as a typed name, and as a name line's clauses.
    char line[MAX_DATABASE_NAME + 40];
    size_t n = 0;
    while (n < size && n < sizeof line - 1 && data[n] != '\n' && data[n] != 0) {
        line[n] = static_cast<char>(data[n]);
        ++n;
    }
    line[n] = '\0';
    char database[MAX_DATABASE_NAME + 8];
    char header_file[MAX_DATABASE_NAME + 8];
    database_names(line, database, header_file, sizeof database);
    char clause[REPORT_LINE_LENGTH + 1];
    for (char kind : {':', '"', '('}) {
        extract_clause(line, kind, clause, sizeof clause);
    }
    for (int pos = 0; pos < static_cast<int>(n); pos = clause_end(line, pos)) {
    }

    fuzz_write_file("FUZZ.HDR", data, size);
    char name[FUZZ_NAME_MAX];
    fuzz_dos_name("FUZZ.HDR", name, sizeof name);
    int handle = dos_open(name, DOS_READ_ONLY | DOS_TEXT);
    if (handle < 0) {
        std::abort();
    }
    if (printer_open() == 0) {
        print_structure_report(handle, "C:\\FUZZ");
        printer_close();
    }
    dos_close(handle);
    return 0;
}
