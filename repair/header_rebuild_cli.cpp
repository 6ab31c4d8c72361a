// tbxmend --rebuild-header: see header_rebuild_cli.h.
//
// Each database: its data file opened and locked (exclusively to write, shared for -n, as a
// repair and a check lock it), its data and index files read whole, the layout inferred,
// then either the header printed or written.
#include "repair/header_rebuild_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbfiles/database.h"
#include "dbfiles/header.h"
#include "mend/header_rebuild.h"
#include "platform/dos_files.h"
#include "platform/file_replace.h"
#include "repair/command_line.h"
#include "repair/fix_log.h"

namespace {

// The outcome of one database, for its summary.
struct Rebuild {
    const char* typed = nullptr;  // the name as typed
    // Also read after a failed inference: the message for records that are too long and the JSON
    // object both take record_length from it.
    InferredLayout layout;
    std::string error;                // what went wrong, or empty
    const char* status = "";          // "written", "printed", "agrees" or "error"
    std::string header_name;          // the header file's DOS name
    char backup[MAX_UNIX_PATH] = {};  // the old header's backup, or empty
    std::string text;                 // the header printed in a JSON check
};

// The last component of a DOS name.
std::string last_component(const std::string& name) {
    // The colon counts as a separator too, so C:STOCK.DTA gives STOCK.DTA just as
    // C:\DATA\STOCK.DTA does; the slash serves Unix paths. A name without a separator comes back
    // whole.
    size_t at = name.find_last_of("\\/:");
    return at == std::string::npos ? name : name.substr(at + 1);
}

std::string layout_problem(LayoutResult result, const InferredLayout& layout) {
    char text[200];
    switch (result) {
        case LayoutResult::Found:
            return "";
        case LayoutResult::NoCarriageReturn:
            return "no record length: the data file holds no carriage return";
        case LayoutResult::NoAgreement:
            return "no record length: the records do not end in carriage returns at one "
                   "distance (line ends changed or records shifted); header not rebuilt";
        // The one failure whose message needs the layout: record_length holds the length the
        // records agree on, although it cannot be used.
        case LayoutResult::RecordTooLong:
            std::snprintf(text, sizeof text,
                          "no record length: the records agree on %d characters, more than "
                          "the %d a record can hold",
                          layout.record_length, MAX_RECORD_LENGTH);
            return text;
        case LayoutResult::NoField:
            return "no record length: the records hold nothing but their carriage return";
    }
    return "";
}

// The header there loads and says what the data says.
bool header_agrees(const std::string& base, const InferredLayout& layout) {
    DatabaseHeader header;
    // A header that loads but describes no fields counts as disagreeing, so it is rebuilt without
    // --force.
    if (load_header(base.c_str(), header) != HEADER_OK || header.field_count == 0) {
        return false;
    }
    if (header.record_length != layout.record_length) {
        return false;
    }
    // The field count is compared only when the layout came from the index. For a layout taken
    // from columns, a header with 7 fields agrees with an inferred 5 as long as the record length
    // is the same.
    return layout.source != LayoutSource::Index || header.field_count == layout.field_count;
}

void work_on(Rebuild& r, const HeaderRebuildOptions& o) {
    // Set first so that each early return leaves it standing; only the agreeing, printed and
    // written outcomes replace it.
    r.status = "error";
    std::string base;
    if (!database_base_name(r.typed, base)) {
        r.error = "not a database name";
        return;
    }
    std::string data_name = base + ".DTA";
    std::string index_name = base + ".INX";
    r.header_name = base + ".HDR";
    // This handle is there to carry the lock: the contents are read by name further down. From
    // here on every way out has to close it, and it stays open until the header is written, so
    // that the lock spans both the reading and the writing.
    int lock = dos_open(data_name.c_str(), DOS_READ_ONLY);
    if (lock < 0) {
        int err = dos_last_error();
        r.error = "Database does not exist: " + data_name + ": " +
                  (err == EISDIR ? "not a regular file" : std::strerror(err));
        return;
    }
    if (dos_lock(lock, !o.check) != 0) {
        dos_close(lock);
        r.error = "in use by another tbxmend";
        return;
    }
    std::string data;
    std::string index;
    // A missing index is no error; the layout is then inferred from the data alone. An index that
    // is there but cannot be read does stop the database.
    bool has_index = dos_readable(index_name.c_str());
    if (read_whole_file(data_name.c_str(), data) != 0 ||
        (has_index && read_whole_file(index_name.c_str(), index) != 0)) {
        // errno is turned into text before dos_close, which could change it.
        r.error = std::string("Error reading disk: ") + std::strerror(errno);
        dos_close(lock);
        return;
    }
    std::string_view index_view = index;
    // A null pointer says that there is no index, which keeps that case apart from an index file
    // of zero bytes. The view points into index, which therefore has to outlive the call.
    LayoutResult result = infer_layout(data, has_index ? &index_view : nullptr, r.layout);
    if (result != LayoutResult::Found) {
        r.error = layout_problem(result, r.layout);
        dos_close(lock);
        return;
    }
    // With --force the old header is not even loaded. The test comes before the -n branch, so a
    // check prints no header either when the present one agrees.
    if (!o.force && header_agrees(base, r.layout)) {
        r.status = "agrees";
        dos_close(lock);
        return;
    }
    char real[MAX_UNIX_PATH];
    // The title comes from the real file's name where that can be found, else from the DOS name
    // built above.
    std::string title_name = real_file_name(data_name.c_str(), real, sizeof real)
                                 ? last_component(real)
                                 : last_component(data_name);
    std::string text = rebuilt_header_text(r.layout, title_name.c_str());
    if (o.check) {
        // A JSON check carries the header in its object.
        if (o.json) {
            r.text = text;
        } else {
            std::fwrite(text.data(), 1, text.size(), stdout);
            // Flushed so that the header is out before the summary line, which a check sends to
            // standard error.
            std::fflush(stdout);
        }
        r.status = "printed";
    } else {
        // The two failures set only the error text; the status is still the one set at the start.
        switch (write_rebuilt_header(r.header_name.c_str(), text, r.backup, sizeof r.backup)) {
            case HeaderWrite::Written:
                r.status = "written";
                break;
            case HeaderWrite::BackupFailed:
                r.error = "the old header could not be kept as a backup; nothing written";
                break;
            case HeaderWrite::WriteFailed:
                r.error = std::string("Error writing on disk: ") + std::strerror(errno) +
                          "; header not rebuilt";
                break;
        }
    }
    dos_close(lock);
}

// Called only for a database without an error, so the last branch can take any status other than
// "agrees" and "printed" as written.
std::string summary_text(const Rebuild& r) {
    const InferredLayout& l = r.layout;
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s: record length %d, %d fields from the %s, %u of %u records agree",
                  text_name(r.typed).c_str(), l.record_length, l.field_count,
                  l.source == LayoutSource::Index ? "index" : "columns", l.agreeing, l.records);
    std::string line = text;
    if (l.source == LayoutSource::Index) {
        std::snprintf(text, sizeof text, ", %u of %u index entries", l.entries_matched, l.entries);
        line += text;
    }
    if (std::strcmp(r.status, "agrees") == 0) {
        line += ": the header agrees; nothing written (--force rebuilds it)";
    } else if (std::strcmp(r.status, "printed") == 0) {
        line += ": header printed, nothing written";
    } else {
        line += ": header written";
        if (r.backup[0] != '\0') {
            line += std::string(", the old one kept in ") + r.backup;
        }
    }
    return line + "\n";
}

std::string summary_json(const Rebuild& r, const HeaderRebuildOptions& o) {
    const InferredLayout& l = r.layout;
    std::string out = "{\"database\":" + json_name(r.typed) + ",\"mode\":\"" +
                      (o.check ? "rebuild-header-check" : "rebuild-header") + "\",\"status\":\"" +
                      r.status + "\"";
    if (!r.error.empty()) {
        out += ",\"error\":\"" + json_message(r.error.c_str()) + "\"";
    }
    // These numbers appear beside an error too, once a record length is known: when the records
    // agree on a length that is too long, or when writing the header failed. The field and index
    // counts below need a database without an error.
    if (l.record_length > 0) {
        char numbers[200];
        std::snprintf(numbers, sizeof numbers,
                      ",\"record_length\":%d,\"records\":%u,\"records_agreeing\":%u",
                      l.record_length, l.records, l.agreeing);
        out += numbers;
    }
    if (r.error.empty()) {
        char numbers[200];
        std::snprintf(numbers, sizeof numbers,
                      ",\"fields\":%d,\"source\":\"%s\",\"entries\":%u,\"entries_agreeing\":%u",
                      l.field_count, l.source == LayoutSource::Index ? "index" : "columns",
                      l.entries, l.entries_matched);
        out += numbers;
        if (r.backup[0] != '\0') {
            out += ",\"backup\":" + json_name(r.backup);
        }
        if (!r.text.empty()) {
            out += ",\"header_text\":\"" + json_text(r.text.data(), r.text.size()) + "\"";
        }
    }
    return out + "}\n";
}

}  // namespace

// The first conflict found decides the message, so -y together with a log reports only the -y. The
// texts are literals, which the caller must not free.
const char* header_rebuild_misuse(bool yes, bool deleted_choice, bool log, bool backup) {
    if (yes || deleted_choice) {
        return "--rebuild-header goes with -n only, not with -y or a choice of deleted records";
    }
    if (log) {
        return "--rebuild-header writes no change log";
    }
    if (backup) {
        return "--rebuild-header always keeps the old header; --backup is not needed";
    }
    return nullptr;
}

// A database that fails does not stop the others: its error is added to the status and the loop
// goes on, so one failure among three names still leaves two headers worked on.
int rebuild_headers(int count, char* const* names, const HeaderRebuildOptions& o) {
    int status = STATUS_CLEAN;
    for (int i = 0; i < count; ++i) {
        // A new object for each name, so no layout, error or backup name carries over from the
        // database before.
        Rebuild r;
        r.typed = names[i];
        work_on(r, o);
        bool failed = !r.error.empty();
        if (failed) {
            std::fprintf(stderr, "tbxmend: %s: %s\n", text_name(r.typed).c_str(),
                         text_name(r.error.c_str()).c_str());
            status |= STATUS_ERROR;
        }
        // Comes after the error output, so -q silences summaries but not errors.
        if (o.quiet) {
            continue;
        }
        if (o.json) {
            // Failed databases get an object as well, while the plain summary line is left out for
            // them.
            std::fputs(summary_json(r, o).c_str(), stdout);
        } else if (!failed) {
            std::string line = summary_text(r);
            if (o.check) {
                std::fprintf(stderr, "tbxmend: %s", line.c_str());
            } else {
                std::fputs(line.c_str(), stdout);
            }
        }
        // Keeps this summary ahead of an error message the next database may send to standard
        // error when both streams go to one place.
        std::fflush(stdout);
    }
    return status;
}
