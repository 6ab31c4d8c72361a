// The change log: see fix_log.h.
#include "repair/fix_log.h"

#include <cstring>

#include "platform/dos_files.h"

namespace {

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

bool sized(Problem kind) {
    return kind == Problem::Cut || kind == Problem::Index;
}

// A realignment: where the records behind the place stood and stand, the bytes between,
// and for a line end converted all through the file, the line ends.
std::string realign_text(const Finding& c) {
    char text[96];
    long shift = c.new_size - c.old_size;
    std::snprintf(text, sizeof text, " %ld -> %ld (%ld byte%s %s)", c.old_size, c.new_size,
                  shift < 0 ? -shift : shift, shift == 1 || shift == -1 ? "" : "s",
                  shift < 0 ? "lost" : "put in");
    std::string line = text;
    if (c.new_length > 0) {
        line.insert(line.size() - 1,
                    " after every record: " + quoted_text(c.old_bytes, c.old_length) + " -> " +
                        quoted_text(c.new_bytes, c.new_length));
    }
    return line;
}

std::string realign_json(const Finding& c) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ",\"old_offset\":%ld,\"new_offset\":%ld,\"bytes\":%ld",
                  c.old_size, c.new_size, c.new_size - c.old_size);
    std::string line = numbers;
    if (c.new_length > 0) {
        line += ",\"old\":\"" + json_text(c.old_bytes, static_cast<size_t>(c.old_length)) +
                "\",\"new\":\"" + json_text(c.new_bytes, static_cast<size_t>(c.new_length)) + "\"";
    }
    return line;
}

std::string text_line(const char* database, const Finding& c) {
    char head[64];
    std::string line = database;
    line += ": ";
    if (c.problem == Problem::Index) {
        std::snprintf(head, sizeof head, "index %ld -> %ld bytes", c.old_size, c.new_size);
        return line + head + "\n";
    }
    if (c.problem == Problem::Discarded) {
        return line +
               "discarded: the run stopped before its new data file replaced the old, "
               "which holds none of the changes above\n";
    }
    std::snprintf(head, sizeof head, "record %u offset %ld %s", c.record + 1, c.offset,
                  problem_code(c.problem));
    line += head;
    if (c.problem == Problem::Realign) {
        return line + realign_text(c) + "\n";
    }
    if (sized(c.problem)) {
        std::snprintf(head, sizeof head, " %ld -> %ld bytes", c.old_size, c.new_size);
        return line + head + "\n";
    }
    return line + " " + quoted_text(c.old_bytes, c.old_length) + " -> " +
           quoted_text(c.new_bytes, c.new_length) + "\n";
}

std::string json_line(const char* database, const Finding& c) {
    char numbers[96];
    std::string line = "{\"database\":\"" + json_name(database) + "\"";
    if (c.problem != Problem::Index && c.problem != Problem::Discarded) {
        std::snprintf(numbers, sizeof numbers, ",\"record\":%u,\"offset\":%ld", c.record + 1,
                      c.offset);
        line += numbers;
    }
    line += ",\"kind\":\"";
    line += problem_code(c.problem);
    line += "\"";
    if (c.problem == Problem::Discarded) {
        return line + "}\n";
    }
    if (c.problem == Problem::Realign) {
        return line + realign_json(c) + "}\n";
    }
    if (sized(c.problem)) {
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

std::string format_change(const char* database, const Finding& change, bool json) {
    return json ? json_line(database, change) : text_line(database, change);
}

bool FixLog::open(const char* path, bool json) {
    close();
    handle_ = dos_open_append(path);
    json_ = json;
    return handle_ >= 0;
}

void FixLog::close() {
    if (handle_ >= 0) {
        dos_close(handle_);
    }
    handle_ = -1;
}

void FixLog::set_report(FILE* stream, bool json) {
    report_ = stream;
    report_json_ = json;
}

void FixLog::set_database(const char* name, Reporter* inner) {
    database_ = name;
    inner_ = inner;
}

bool FixLog::is_database_file(const RepairRun& run, const char* header_name) const {
    return handle_ >= 0 &&
           (dos_same_file(handle_, run.files.data_name) ||
            dos_same_file(handle_, run.files.index_name) || dos_same_file(handle_, header_name));
}

void FixLog::finding(const RepairRun& run, const Finding& finding) {
    if (handle_ >= 0) {
        std::string line = format_change(database_.c_str(), finding, json_);
        // One write a line: a killed run leaves whole lines only.
        int size = static_cast<int>(line.size());
        if (dos_write(handle_, line.data(), size) != size) {
            failed_ = true;
        }
    }
    if (report_ != nullptr) {
        std::string line = format_change(database_.c_str(), finding, report_json_);
        std::fwrite(line.data(), 1, line.size(), report_);
    }
    if (inner_ != nullptr) {
        inner_->finding(run, finding);
    }
}

void FixLog::failure(const RepairRun& run, const Failure& failure) {
    if (inner_ != nullptr) {
        inner_->failure(run, failure);
    }
}

void FixLog::stage(const RepairRun& run, Stage stage) {
    if (inner_ != nullptr) {
        inner_->stage(run, stage);
    }
}

void FixLog::count(const RepairRun& run, Counter counter, uint32_t value) {
    if (inner_ != nullptr) {
        inner_->count(run, counter, value);
    }
}

StopRequest FixLog::poll_stop(const RepairRun& run) {
    return inner_ != nullptr ? inner_->poll_stop(run) : StopRequest::None;
}
