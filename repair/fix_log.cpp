// The change log: see fix_log.h.
#include "repair/fix_log.h"

#include <cstring>

#include "platform/dos_files.h"

namespace {

struct FixLogState {
    int handle = -1;                   // the log file, or -1
    bool json = false;                 // the log's lines are JSON
    bool failed = false;               // a line could not be written to the log
    FILE* report = nullptr;            // the second stream, or null
    bool report_json = false;          // its lines are JSON
    char database[MAX_RUN_NAME] = {};  // the name the lines begin with
};

FixLogState fix_log;

const char* kind_name(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Backslash:
            return "backslash";
        case ChangeKind::ControlBytes:
            return "control";
        case ChangeKind::CarriageReturn:
            return "carriage-return";
        case ChangeKind::Deleted:
            return "deleted";
        case ChangeKind::EndMarker:
            return "end-marker";
        case ChangeKind::Cut:
            return "cut";
        case ChangeKind::Index:
            return "index";
        case ChangeKind::Discarded:
            return "discarded";
    }
    return "";
}

bool printable(unsigned char c) {
    return c >= 32 && c < 127 && c != '"' && c != '\\';
}

// The bytes as they are where printable, else as escape (a printf format for one byte).
std::string escaped(const char* bytes, size_t length, const char* escape) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        char code[8];
        if (printable(c)) {
            out += static_cast<char>(c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            std::snprintf(code, sizeof code, escape, c);
            out += code;
        }
    }
    return out;
}

// The length of the well-formed UTF-8 sequence of more than one byte that starts at bytes,
// or 0 (an ASCII byte, a stray or overlong byte, a surrogate, beyond U+10FFFF).
size_t utf8_sequence(const unsigned char* bytes, size_t left) {
    unsigned char lead = bytes[0];
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || length > left) {
        return 0;
    }
    // The second byte's range narrows where shorter forms, surrogates or too large code
    // points would begin.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string quoted_text(const char* bytes, int length) {
    return "\"" + escaped(bytes, static_cast<size_t>(length), "\\x%02x") + "\"";
}

bool sized(ChangeKind kind) {
    return kind == ChangeKind::Cut || kind == ChangeKind::Index;
}

std::string text_line(const char* database, const RunChange& c) {
    char head[64];
    std::string line = database;
    line += ": ";
    if (c.kind == ChangeKind::Index) {
        std::snprintf(head, sizeof head, "index %ld -> %ld bytes", c.old_size, c.new_size);
        return line + head + "\n";
    }
    if (c.kind == ChangeKind::Discarded) {
        return line +
               "discarded: the run stopped before its new data file replaced the old, "
               "which holds none of the changes above\n";
    }
    std::snprintf(head, sizeof head, "record %u offset %ld %s", c.record + 1, c.offset,
                  kind_name(c.kind));
    line += head;
    if (sized(c.kind)) {
        std::snprintf(head, sizeof head, " %ld -> %ld bytes", c.old_size, c.new_size);
        return line + head + "\n";
    }
    return line + " " + quoted_text(c.old_bytes, c.old_length) + " -> " +
           quoted_text(c.new_bytes, c.new_length) + "\n";
}

std::string json_line(const char* database, const RunChange& c) {
    char numbers[96];
    std::string line = "{\"database\":\"" + json_name(database) + "\"";
    if (c.kind != ChangeKind::Index && c.kind != ChangeKind::Discarded) {
        std::snprintf(numbers, sizeof numbers, ",\"record\":%u,\"offset\":%ld", c.record + 1,
                      c.offset);
        line += numbers;
    }
    line += ",\"kind\":\"";
    line += kind_name(c.kind);
    line += "\"";
    if (c.kind == ChangeKind::Discarded) {
        return line + "}\n";
    }
    if (sized(c.kind)) {
        std::snprintf(numbers, sizeof numbers, ",\"old_size\":%ld,\"new_size\":%ld}\n", c.old_size,
                      c.new_size);
        return line + numbers;
    }
    return line + ",\"old\":\"" + json_text(c.old_bytes, static_cast<size_t>(c.old_length)) +
           "\",\"new\":\"" + json_text(c.new_bytes, static_cast<size_t>(c.new_length)) + "\"}\n";
}

}  // namespace

std::string json_text(const char* bytes, size_t length) {
    return escaped(bytes, length, "\\u%04x");
}

std::string json_name(const char* name) {
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    size_t left = std::strlen(name);
    while (left > 0) {
        size_t length = utf8_sequence(bytes, left);
        if (length > 0) {
            out.append(reinterpret_cast<const char*>(bytes), length);
        } else {
            length = 1;
            out += json_text(reinterpret_cast<const char*>(bytes), 1);
        }
        bytes += length;
        left -= length;
    }
    return out;
}

std::string format_change(const char* database, const RunChange& change, bool json) {
    return json ? json_line(database, change) : text_line(database, change);
}

bool open_fix_log(const char* path, bool json) {
    close_fix_log();
    fix_log.handle = dos_open_append(path);
    fix_log.json = json;
    return fix_log.handle >= 0;
}

void close_fix_log() {
    if (fix_log.handle >= 0) {
        dos_close(fix_log.handle);
    }
    fix_log.handle = -1;
}

void set_fix_report(FILE* stream, bool json) {
    fix_log.report = stream;
    fix_log.report_json = json;
}

void set_fix_database(const char* name) {
    std::snprintf(fix_log.database, sizeof fix_log.database, "%s", name);
}

bool fix_log_failed() {
    return fix_log.failed;
}

bool fix_log_wanted() {
    return fix_log.handle >= 0 || fix_log.report != nullptr;
}

bool fix_log_is_database_file(const RepairRun& run, const char* header_name) {
    return fix_log.handle >= 0 && (dos_same_file(fix_log.handle, run.data_name) ||
                                   dos_same_file(fix_log.handle, run.index_name) ||
                                   dos_same_file(fix_log.handle, header_name));
}

void log_change(const RepairRun&, const RunChange& change) {
    if (fix_log.handle >= 0) {
        std::string line = format_change(fix_log.database, change, fix_log.json);
        // One write a line: a killed run leaves whole lines only.
        int size = static_cast<int>(line.size());
        if (dos_write(fix_log.handle, line.data(), size) != size) {
            fix_log.failed = true;
        }
    }
    if (fix_log.report != nullptr) {
        std::string line = format_change(fix_log.database, change, fix_log.report_json);
        std::fwrite(line.data(), 1, line.size(), fix_log.report);
    }
}

void reset_fix_log() {
    close_fix_log();
    fix_log = FixLogState{};
}
