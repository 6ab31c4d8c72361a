// tbxdesc: the console dialogue, the header reader and the report.
//
// The report goes to the printer in one pass over the header. Every line break it writes is an
// explicit CR LF; the bytes of the header (names, clauses, screen lines) go out unchanged. The
// first failed printer write stops the report, and the run ends with REPORT_PRINTER_FAILED.
#include "report/report.h"

#include <cstdint>
#include <cstring>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "report/clause.h"
#include "tbx_version.h"

namespace {

constexpr const char* VERSION_TEXT = "tbxdesc " TBX_VERSION "\n";

constexpr const char* USAGE_TEXT =
    "Usage: tbxdesc [--] [DATABASE]\n"
    "       tbxdesc -h|--help\n"
    "       tbxdesc -V|--version\n";

constexpr const char* HELP_TEXT =
    "Prints a report on the structure of a Tabulix database (its header file\n"
    "DATABASE.HDR) to the printer. DATABASE is a path and name, with or without an\n"
    "extension, in DOS or Unix form (C:\\DATA\\MYFILE, /data/myfile, myfile.dta); letters\n"
    "are matched without regard to case. Without DATABASE the name is asked for.\n"
    "\n"
    "The printer is named by TBX_PRINTER: a file (the report is appended), - for\n"
    "standard output, or |command to pipe the report into a command. Unset: |lp when\n"
    "lp is on PATH, else the file PRN.TXT in the current directory. Drive C: is the\n"
    "root /; another drive X: is the directory named by TBX_DRIVE_X.\n"
    "\n"
    "Exit status: 0 report printed, 2 usage error, 3 header file cannot be opened,\n"
    "4 printer failed.\n"
    "\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "  --             the next argument is DATABASE, even when it starts with -\n";

// What the command line asks for. Only its first argument counts (the one after "--" when
// that comes first), as it always has: whatever follows is not looked at.
enum class Request { Report, Help, Version, Usage };
struct CommandLine {
    Request request;
    const char* argument;  // the database name (null: ask for it), or the unknown option
};

CommandLine read_command_line(int argc, const char* const* argv) {
    if (argc < 2) {
        return {Request::Report, nullptr};
    }
    const char* first = argv[1];
    if (strcmp(first, "--") == 0) {
        return {Request::Report, argc > 2 ? argv[2] : nullptr};
    }
    // A lone "-" is a name like any other.
    if (first[0] != '-' || first[1] == '\0') {
        return {Request::Report, first};
    }
    if (strcmp(first, "-h") == 0 || strcmp(first, "--help") == 0) {
        return {Request::Help, nullptr};
    }
    if (strcmp(first, "-V") == 0 || strcmp(first, "--version") == 0) {
        return {Request::Version, nullptr};
    }
    return {Request::Usage, first};
}

constexpr const char* RULER_TEXT =
    ":........:.........:.........:.........:.........:.........:.........:.........:\r\n";

// The header reader: lines of at most REPORT_LINE_LENGTH characters, the line feed that ends
// a line kept, from a text-mode handle through a buffer.
struct HeaderReader {
    int handle;      // text-mode DOS handle
    char data[512];  // bytes read ahead
    int length;      // bytes in data
    int next;        // next byte of data to hand out
    bool ended;      // end of the file or a failed read
};

void restart_reader(HeaderReader& r) {
    r.length = 0;
    r.next = 0;
    r.ended = false;
}

int next_byte(HeaderReader& r) {
    if (r.next == r.length) {
        if (r.ended) {
            return -1;
        }
        int got = dos_read(r.handle, r.data, sizeof r.data);
        if (got <= 0) {
            // A failed read ends the header like its end.
            r.ended = true;
            return -1;
        }
        r.length = got;
        r.next = 0;
    }
    return static_cast<unsigned char>(r.data[r.next++]);
}

// Reads up to and including a line feed, at most REPORT_LINE_LENGTH characters, into line
// (REPORT_LINE_LENGTH + 1 bytes). False at the end of the file with nothing read.
bool read_header_line(HeaderReader& r, char* line) {
    int n = 0;
    while (n < REPORT_LINE_LENGTH) {
        int c = next_byte(r);
        if (c < 0) {
            break;
        }
        line[n++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    line[n] = '\0';
    return n > 0;
}

// A signed decimal: leading blanks skipped, an optional sign, digits up to the first other
// character; 0 without digits. Kept to 16 bits the way 16-bit arithmetic wraps.
int16_t parse_signed(const char* text) {
    while (*text == ' ') {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    uint16_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
        ++text;
    }
    if (negative) {
        value = static_cast<uint16_t>(0u - value);
    }
    return static_cast<int16_t>(value);
}

// The numbers of a numeric line: length, row, column, window length.
struct FieldNumbers {
    int16_t length;
    int16_t row;     // 0 when missing
    int16_t column;  // 0 when missing
    int16_t window;  // the length when missing
};

FieldNumbers parse_numbers(const char* line) {
    // Values are split at commas, consecutive commas counting as one.
    int16_t values[4] = {0, 0, 0, 0};
    int found = 0;
    const char* p = line;
    while (found < 4) {
        while (*p == ',') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        values[found++] = parse_signed(p);
        while (*p != '\0' && *p != ',') {
            ++p;
        }
    }
    FieldNumbers numbers{values[0], values[1], values[2], found >= 4 ? values[3] : values[0]};
    if (found == 0) {
        numbers.length = parse_signed(line);
        numbers.window = numbers.length;
    }
    return numbers;
}

// Printer output that stops at the first failure.
struct ReportOutput {
    bool failed;  // a write failed; nothing more is written
};

void put(ReportOutput& out, const char* text) {
    if (!out.failed && printer_write(text, static_cast<int>(strlen(text))) != 0) {
        out.failed = true;
    }
}

template <typename... Args>
void put_format(ReportOutput& out, const char* format, Args... args) {
    if (!out.failed && printer_printf(format, args...) != 0) {
        out.failed = true;
    }
}

void page_break(ReportOutput& out) {
    put_format(out, "*** Continued on next page...\r\n%c", 12);
}

// The 24-character date form Www Mmm dd hh:mm:ss yyyy.
void format_date(const DosDateTime& t, char* out, int size) {
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* day = t.day_of_week >= 0 && t.day_of_week <= 6 ? DAYS[t.day_of_week] : "???";
    const char* month = t.month >= 1 && t.month <= 12 ? MONTHS[t.month - 1] : "???";
    snprintf(out, static_cast<size_t>(size), "%.3s %.3s%3d %.2d:%.2d:%.2d %d", day, month, t.day,
             t.hour, t.minute, t.second, t.year);
}

void print_heading(ReportOutput& out, const char* database, const char* title) {
    char date[64];
    format_date(dos_date_time(), date, sizeof date);
    put(out, "\r\nTABULIX DATABASE DESCRIPTION\r\n");
    put_format(out, "\r\nPrinted   %s\n", date);
    put_format(out, "\r\nDatabase  %s\r\n", database);
    if (title[0] != '\0') {
        put_format(out, "          %s", title);
    }
    put(out, "\r\n");
    put(out, "    FIELD NAME     LENGTH ROW COLUMN WINDOW\r\n");
}

}  // namespace

bool database_names(const char* typed, char* database, char* header_file, int size) {
    size_t length = strlen(typed);
    if (length > static_cast<size_t>(MAX_DATABASE_NAME) || length + 5 > static_cast<size_t>(size)) {
        return false;
    }
    // Only the last component's extension goes: ./clients and /home/a.b/clients keep their
    // dots.
    size_t last = 0;
    for (size_t i = 0; i < length; ++i) {
        if (typed[i] == '\\' || typed[i] == '/' || (i == 1 && typed[i] == ':')) {
            last = i + 1;
        }
    }
    const char* dot = strchr(typed + last, '.');
    size_t kept = dot != nullptr ? static_cast<size_t>(dot - typed) : length;
    for (size_t i = 0; i < kept; ++i) {
        char c = typed[i];
        database[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    database[kept] = '\0';
    snprintf(header_file, static_cast<size_t>(size), "%s.HDR", database);
    return true;
}

bool print_structure_report(int handle, const char* database) {
    ReportOutput out{false};
    HeaderReader reader{};
    reader.handle = handle;
    restart_reader(reader);
    char line[REPORT_LINE_LENGTH + 1];

    // Identification line: the title is what follows its first comma, line feed included.
    char title[REPORT_TITLE_LENGTH + 1] = "";
    if (read_header_line(reader, line) && strncmp(line, "TBX", 3) == 0) {
        if (const char* comma = strchr(line, ',')) {
            snprintf(title, sizeof title, "%s", comma + 1);
        }
    } else {
        dos_seek(handle, 0, DOS_SEEK_SET);
        restart_reader(reader);
    }
    print_heading(out, database, title);

    int line_count = 0;
    int field_number = 0;
    int screen_lines = 0;
    while (!out.failed) {
        if (line_count >= PAGE_LINES) {
            page_break(out);
            line_count = 1;
        }
        if (!read_header_line(reader, line)) {
            break;
        }
        if (line[0] == '|') {
            if (screen_lines == 0) {
                if (line_count > SCREEN_PAGE_LIMIT) {
                    page_break(out);
                    line_count = 1;
                }
                put(out, RULER_TEXT);
                ++line_count;
            }
            // The screen's text ends at its next "|", normally the closing one.
            if (char* bar = strchr(line + 1, '|')) {
                *bar = '\0';
            }
            put_format(out, "%-.80s\r\n", line + 1);
            ++line_count;
            ++screen_lines;
            continue;
        }

        line[strcspn(line, "\r\n")] = '\0';
        char name[13];
        snprintf(name, sizeof name, "%.12s", line);
        char mask[REPORT_LINE_LENGTH + 1] = "";
        char constant[REPORT_LINE_LENGTH + 1] = "";
        char calculation[REPORT_LINE_LENGTH + 1] = "";
        if (strlen(line) >= 12) {
            extract_clause(line + 12, ':', mask, sizeof mask);
            extract_clause(line + 12, '"', constant, sizeof constant);
            extract_clause(line + 12, '(', calculation, sizeof calculation);
        }
        char numeric[REPORT_LINE_LENGTH + 1];
        if (!read_header_line(reader, numeric)) {
            // A name line without its numeric line defines no field: nothing is printed for
            // it.
            break;
        }
        FieldNumbers numbers = parse_numbers(numeric);
        int window = numbers.window == numbers.length ? 0 : numbers.window;
        ++field_number;
        put_format(out, "%2d. %-12.12s   %4d    %2d   %2d", field_number, name, numbers.length,
                   numbers.row, numbers.column);
        if (window != 0) {
            put_format(out, "    %2d\r\n", window);
        } else {
            put(out, "\r\n");
        }
        ++line_count;
        const struct {
            const char* format;
            const char* text;
        } clauses[] = {{"         Mask  %s\r\n", mask},
                       {"         Const %s\r\n", constant},
                       {"         Calcs %s\r\n", calculation}};
        for (const auto& clause : clauses) {
            if (clause.text[0] != '\0') {
                put_format(out, clause.format, clause.text);
                ++line_count;
            }
        }
    }
    if (screen_lines > 0) {
        put(out, RULER_TEXT);
    }
    put_format(out, "\r\n%c%c", 12, 26);
    return !out.failed;
}

int run_tbxdesc(int argc, const char* const* argv) {
    CommandLine line = read_command_line(argc, argv);
    switch (line.request) {
        case Request::Help:
            console_write(USAGE_TEXT);
            console_write("\n");
            console_write(HELP_TEXT);
            console_flush();
            return REPORT_DONE;
        case Request::Version:
            console_write(VERSION_TEXT);
            console_flush();
            return REPORT_DONE;
        case Request::Usage:
            console_error("tbxdesc: unknown option ");
            console_error(line.argument);
            console_error("\n");
            console_error(USAGE_TEXT);
            return REPORT_USAGE;
        case Request::Report:
            break;
    }
    console_write("\n                          TBXDESC\n");
    console_write("------------------------------------------------------------\n");
    console_write(" Prints a report on the structure of your Tabulix database\n\n");

    char typed[MAX_DATABASE_NAME + 2] = "";
    if (line.argument != nullptr) {
        snprintf(typed, sizeof typed, "%s", line.argument);
    } else {
        console_write("\r\nExample   C:\\DATA\\MYFILE");
        console_write("\r\nExample   MYFILE");
        console_write("\r\nEnter the path and database name: ");
        console_flush();
        console_read_line(typed, sizeof typed);
    }

    char database[MAX_DATABASE_NAME + 8];
    char header_file[MAX_DATABASE_NAME + 8];
    int handle = -1;
    if (database_names(typed, database, header_file, sizeof header_file)) {
        handle = dos_open(header_file, DOS_READ_ONLY | DOS_TEXT);
    } else {
        // Longer than any name this program takes: it names no file it can open.
        snprintf(header_file, sizeof header_file, "%s", typed);
    }
    if (handle < 0) {
        console_printf("\r\nCan't open %s", header_file);
        console_flush();
        return REPORT_CANT_OPEN;
    }

    bool printed = false;
    if (printer_open() == 0) {
        printed = print_structure_report(handle, database);
        printed = printer_close() == 0 && printed;
    }
    dos_close(handle);
    console_flush();
    if (!printed) {
        char message[MAX_UNIX_PATH];
        snprintf(message, sizeof message, "\r\nPrinter error: %s\r\n", printer_error_text());
        reset_printer();
        console_error(message);
        return REPORT_PRINTER_FAILED;
    }
    return REPORT_DONE;
}
