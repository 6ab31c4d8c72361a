// The change log: see fix_log.h.
#include "repair/fix_log.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/dos_files.h"

namespace {

constexpr long SCAN_CHUNK_BYTES = 1L << 20;  // bytes of the log read back at a time
constexpr size_t MAX_GROUP_LINE = 64 << 10;  // bytes a begin or end line holds at most

// The quote and the backslash are printable but left out here, because escaped puts a backslash in
// front of them. Bytes from 127 up also fail, so the escaped text is plain ASCII.
bool printable(unsigned char c) {
    return c >= 32 && c < 127 && c != '"' && c != '\\';
}

// The bytes as they are where printable, else as escape (a printf format for one byte).
std::string escaped(const char* bytes, size_t length, const char* escape) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        // Without the cast a byte such as 0x82 could be negative, and the format would print it as
        // ffffff82.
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

// The contents of a JSON string for text: well-formed UTF-8 stays as it is, but for the C1
// controls (U+0080 to U+009F, which some terminals obey), written as their code points as
// the other controls are. Any other byte makes the text no string (false), or with latin1
// is written as the code point of its number.
bool json_contents(const char* text, bool latin1, std::string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t left = std::strlen(text);
    while (left > 0) {
        size_t length = utf8_sequence(bytes, left);
        if (length == 2 && bytes[0] == 0xC2 && bytes[1] <= 0x9F) {
            out += json_text(reinterpret_cast<const char*>(bytes) + 1, 1);
        } else if (length > 0) {
            out.append(reinterpret_cast<const char*>(bytes), length);
        } else if (bytes[0] < 0x80 || latin1) {
            length = 1;
            out += json_text(reinterpret_cast<const char*>(bytes), 1);
        } else {
            return false;
        }
        bytes += length;
        left -= length;
    }
    return true;
}

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        for (size_t k = 1; k < n; ++k) {
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + k]))
                     << (16 - 8 * k);
        }
        for (size_t k = 0; k < 4; ++k) {
            out += k <= n ? BASE64[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

// The bytes of a base64 text; false when it is none.
bool from_base64(const std::string& text, std::string& out) {
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        const char* at = std::strchr(BASE64, c);
        if (c == '\0' || at == nullptr) {
            return false;
        }
        group = (group << 6) | static_cast<uint32_t>(at - BASE64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return true;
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

// What a change line says after the database's name.
std::string change_body(const Finding& c) {
    char head[64];
    if (c.problem == Problem::Index) {
        std::snprintf(head, sizeof head, "index %ld -> %ld bytes", c.old_size, c.new_size);
        return head;
    }
    if (c.problem == Problem::Discarded) {
        return "discarded: the run stopped before its new data file replaced the old, "
               "which holds none of the changes above";
    }
    std::snprintf(head, sizeof head, "record %u offset %ld %s", c.record + 1, c.offset,
                  problem_code(c.problem));
    std::string line = head;
    if (c.problem == Problem::Realign) {
        return line + realign_text(c);
    }
    if (sized(c.problem)) {
        std::snprintf(head, sizeof head, " %ld -> %ld bytes", c.old_size, c.new_size);
        return line + head;
    }
    return line + " " + quoted_text(c.old_bytes, c.old_length) + " -> " +
           quoted_text(c.new_bytes, c.new_length);
}

// The members of a change's JSON object.
std::string change_fields(const Finding& c) {
    char numbers[96];
    std::string out;
    if (c.problem != Problem::Index && c.problem != Problem::Discarded) {
        std::snprintf(numbers, sizeof numbers, "\"record\":%u,\"offset\":%ld,", c.record + 1,
                      c.offset);
        out += numbers;
    }
    out += "\"kind\":\"";
    out += problem_code(c.problem);
    out += "\"";
    if (c.problem == Problem::Discarded) {
        return out;
    }
    if (c.problem == Problem::Realign) {
        return out + realign_json(c);
    }
    if (sized(c.problem)) {
        std::snprintf(numbers, sizeof numbers, ",\"old_size\":%ld,\"new_size\":%ld", c.old_size,
                      c.new_size);
        return out + numbers;
    }
    return out + ",\"old\":\"" + json_text(c.old_bytes, static_cast<size_t>(c.old_length)) +
           "\",\"new\":\"" + json_text(c.new_bytes, static_cast<size_t>(c.new_length)) + "\"";
}

// A line of a run's group: body (text) or fields (JSON), with the run and the time.
std::string group_line(const char* database, const LogRun& run, const char* time,
                       const std::string& body, const std::string& fields, bool json) {
    const char* mode = run.check ? "check" : "repair";
    if (json) {
        return "{\"database\":" + json_name(database) + ",\"run\":\"" + run.id + "\",\"mode\":\"" +
               mode + "\",\"time\":\"" + time + "\"," + fields + "}\n";
    }
    return text_name(database) + ": " + body + " [run " + run.id + " " + mode + " " + time + "]\n";
}

std::string time_now() {
    DosDateTime t = dos_date_time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year % 10000, t.month % 100,
                  t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
    return text;
}

// ---- reading lines back ----

// The bytes of a quoted text from at up to its closing quote; at is left behind the quote.
// escape decodes what follows a backslash (the escape's letter e, at behind it). False when
// it is not such a text.
bool unescape(const std::string& line, size_t& at, std::string& out,
              bool (*escape)(const std::string& line, size_t& at, char e, std::string& out)) {
    while (at < line.size()) {
        char c = line[at++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= line.size()) {
            return false;
        }
        char e = line[at++];
        if (!escape(line, at, e, out)) {
            return false;
        }
    }
    return false;
}

// An escape of the text log: \" and \\, or \xHH.
bool text_escape(const std::string& line, size_t& at, char e, std::string& out) {
    if (e == '"' || e == '\\') {
        out += e;
        return true;
    }
    if (e == 'x' && at + 2 <= line.size() && std::isxdigit(static_cast<unsigned char>(line[at])) &&
        std::isxdigit(static_cast<unsigned char>(line[at + 1]))) {
        out += static_cast<char>(std::strtol(line.substr(at, 2).c_str(), nullptr, 16));
        at += 2;
        return true;
    }
    return false;
}

void append_utf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An escape of a JSON string: one of the simple ones, or \uXXXX (a surrogate pair joined).
bool json_escape(const std::string& line, size_t& at, char e, std::string& out) {
    constexpr char SIMPLE[] = "\"\"\\\\//b\bf\fn\nr\rt\t";  // escape, then its byte
    const char* simple = e == '\0' ? nullptr : std::strchr(SIMPLE, e);
    if (simple != nullptr && (simple - SIMPLE) % 2 == 0) {
        out += simple[1];
        return true;
    }
    if (e != 'u' || at + 4 > line.size()) {
        return false;
    }
    char* end = nullptr;
    std::string hex = line.substr(at, 4);
    auto code = static_cast<uint32_t>(std::strtoul(hex.c_str(), &end, 16));
    if (end != hex.c_str() + 4) {
        return false;
    }
    at += 4;
    if (code >= 0xD800 && code <= 0xDBFF && line.compare(at, 2, "\\u") == 0) {
        auto low = static_cast<uint32_t>(std::strtoul(line.substr(at + 2, 4).c_str(), nullptr, 16));
        if (low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += 6;
        }
    }
    append_utf8(code, out);
    return true;
}

// The value of a JSON member whose value is a plain word ("run":"..."), or "".
std::string json_word(const std::string& line, const char* key) {
    std::string head = std::string("\"") + key + "\":\"";
    size_t at = line.find(head);
    if (at == std::string::npos) {
        return "";
    }
    at += head.size();
    size_t end = line.find('"', at);
    return end == std::string::npos ? "" : line.substr(at, end - at);
}

// The number behind "key": from at on; false when there is none.
template <typename T>
bool json_number(const std::string& line, size_t from, const char* key, T& value) {
    std::string head = std::string("\"") + key + "\":";
    size_t at = line.find(head, from);
    if (at == std::string::npos) {
        return false;
    }
    const char* start = line.c_str() + at + head.size();
    char* end = nullptr;
    value = static_cast<T>(std::strtoull(start, &end, 10));
    return end != start;
}

bool read_stamp_numbers(const char* text, DosFileStamp& stamp, bool& recent_word) {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long modified = 0;
    long nanoseconds = 0;
    int used = 0;
    if (std::sscanf(text, " file %llu:%llu size %ld modified %lld.%ld%n", &device, &inode,
                    &stamp.size, &modified, &nanoseconds, &used) != 5) {
        return false;
    }
    stamp.device = device;
    stamp.inode = inode;
    stamp.modified = modified;
    stamp.modified_ns = nanoseconds;
    const char* rest = text + used;
    recent_word = std::strcmp(rest, " recent") == 0;
    return recent_word || rest[0] == '\0';
}

LogLineInfo read_text_line(const std::string& line) {
    LogLineInfo info;
    size_t at = line.rfind(" [run ");
    if (at == std::string::npos || line.back() != ']') {
        return info;
    }
    std::string tail = line.substr(at + 6, line.size() - at - 7);
    size_t first = tail.find(' ');
    size_t second = first == std::string::npos ? first : tail.find(' ', first + 1);
    if (second == std::string::npos || tail.find(' ', second + 1) != std::string::npos) {
        return info;
    }
    std::string mode = tail.substr(first + 1, second - first - 1);
    if (first == 0 || (mode != "check" && mode != "repair")) {
        return info;
    }
    info.run.id = tail.substr(0, first);
    info.run.check = mode == "check";
    std::string body = line.substr(0, at);
    // A name's quotes are escaped, so the first unescaped quote behind ": begin " is the
    // begin line's own.
    size_t begin = body.find(": begin \"");
    if (begin != std::string::npos) {
        size_t from = begin + 9;
        std::string file;
        bool recent = false;
        if (!unescape(body, from, file, text_escape)) {
            return info;
        }
        if (from == body.size()) {
            info.kind = LogLineInfo::Begin;
        } else if (read_stamp_numbers(body.c_str() + from, info.stamp, recent)) {
            info.kind = LogLineInfo::Begin;
            info.stamped = true;
            info.stamp.recent = recent;
        }
        info.data_file = file;
        return info;
    }
    // No other line ends in ": end: " and a word.
    size_t end = body.rfind(": end: ");
    if (end != std::string::npos && end + 7 < body.size() &&
        body.find_first_not_of("abcdefghijklmnopqrstuvwxyz", end + 7) == std::string::npos) {
        info.kind = LogLineInfo::End;
    }
    return info;
}

LogLineInfo read_json_line(const std::string& line) {
    LogLineInfo info;
    if (line.back() != '}') {
        return info;
    }
    // Quotes inside strings are escaped: the first "key":" of each key is the member.
    std::string mode = json_word(line, "mode");
    std::string kind = json_word(line, "kind");
    if (mode != "check" && mode != "repair") {
        return info;
    }
    info.run.id = json_word(line, "run");
    info.run.check = mode == "check";
    if (kind == "end") {
        info.kind = LogLineInfo::End;
        return info;
    }
    size_t at = line.find("\"file\":");
    if (kind != "begin" || at == std::string::npos) {
        return info;
    }
    at += 7;
    std::string file;
    if (line.compare(at, 1, "\"") == 0) {
        ++at;
        if (!unescape(line, at, file, json_escape)) {
            return info;
        }
    } else if (line.compare(at, 10, "{\"bytes\":\"") == 0) {
        size_t end = line.find('"', at + 10);
        if (end == std::string::npos || !from_base64(line.substr(at + 10, end - at - 10), file)) {
            return info;
        }
        at = end;
    } else {
        return info;
    }
    info.kind = LogLineInfo::Begin;
    info.data_file = file;
    DosFileStamp& s = info.stamp;
    std::string modified = json_word(line.substr(at), "modified");
    long long seconds = 0;
    long nanoseconds = 0;
    if (json_number(line, at, "device", s.device) && json_number(line, at, "inode", s.inode) &&
        json_number(line, at, "size", s.size) &&
        std::sscanf(modified.c_str(), "%lld.%ld", &seconds, &nanoseconds) == 2) {
        info.stamped = true;
        s.modified = seconds;
        s.modified_ns = nanoseconds;
        s.recent = line.find("\"recent\":true", at) != std::string::npos;
    }
    return info;
}

}  // namespace

// The log read back from its end, a chunk at a time, down to a floor; the last begin line
// of each data file met so far is kept with whether its group has its end line.
struct LogScan {
    int handle = -1;
    long floor = 0;                  // nothing below this offset is read
    bool floor_starts_line = false;  // a line begins at floor (else the line cut there is
                                     // passed over)
    long low = 0;                    // read down to here
    bool skipping = true;            // the bytes read next, up to their last line feed, belong
                                     // to a line passed over (at first: one cut short at the
                                     // log's end)
    bool failed = false;             // the log cannot be read
    std::string pending;             // the start of a line cut at low, with its line feed
    std::string skip_run;            // the lines of this run are passed over
    std::map<std::string, LoggedRun> found;  // by data file: its last begin line
    std::set<std::string> ended;  // runs whose end line was met but not yet their begin line

    void take(const std::string& line) {
        if (line.size() > MAX_GROUP_LINE) {
            return;  // a change with many bytes
        }
        LogLineInfo info = read_log_line(line);
        if (info.run.id.empty() || info.run.id == skip_run) {
            return;
        }
        if (info.kind == LogLineInfo::End) {
            ended.insert(info.run.id);
        } else if (info.kind == LogLineInfo::Begin) {
            bool closed = ended.erase(info.run.id) > 0;
            found.emplace(info.data_file, LoggedRun{info.run, info.stamped, info.stamp, closed});
        }
    }

    // Reads back until the data file's last begin line is met. False when it is not there.
    bool find(const std::string& file, LoggedRun* out) {
        for (;;) {
            if (auto it = found.find(file); it != found.end()) {
                *out = it->second;
                return true;
            }
            if (failed || low <= floor) {
                return false;
            }
            long from = low - floor > SCAN_CHUNK_BYTES ? low - SCAN_CHUNK_BYTES : floor;
            std::string data(static_cast<size_t>(low - from), '\0');
            for (long have = 0; have < low - from;) {
                int got = dos_read_at(handle, data.data() + have,
                                      static_cast<int>(low - from - have), from + have);
                if (got <= 0) {
                    failed = true;
                    return false;
                }
                have += got;
            }
            low = from;
            if (skipping) {
                size_t feed = data.rfind('\n');
                if (feed == std::string::npos) {
                    continue;
                }
                data.resize(feed + 1);
                skipping = false;
            } else {
                data += pending;
            }
            pending.clear();
            size_t start = 0;
            if (from > 0 && !(from == floor && floor_starts_line)) {
                start = data.find('\n') + 1;
                if (from > floor) {
                    pending = data.substr(0, start);
                }
                // No begin or end line is that long: the line is passed over.
                if (pending.size() > MAX_GROUP_LINE) {
                    pending.clear();
                    skipping = true;
                }
            }
            // The lines of data[start, size), each ending with its line feed, last first.
            size_t end = data.size();
            while (end > start) {
                size_t begin = end - 1;
                while (begin > start && data[begin - 1] != '\n') {
                    --begin;
                }
                take(data.substr(begin, end - 1 - begin));
                end = begin;
            }
        }
    }
};

std::string json_text(const char* bytes, size_t length) {
    return escaped(bytes, length, "\\u%04x");
}

std::string text_name(const char* name) {
    return escaped(name, std::strlen(name), "\\x%02x");
}

std::string json_name(const char* name) {
    std::string contents;
    if (json_contents(name, false, contents)) {
        return "\"" + contents + "\"";
    }
    return "{\"bytes\":\"" + base64(name) + "\"}";
}

std::string json_message(const char* text) {
    std::string contents;
    json_contents(text, true, contents);
    return contents;
}

std::string change_line(const char* database, const Finding& change) {
    return text_name(database) + ": " + change_body(change) + "\n";
}

std::string change_object(const Finding& change) {
    return "{" + change_fields(change) + "}";
}

std::string log_line(const char* database, const LogRun& run, const char* time,
                     const Finding& change, bool json) {
    return group_line(database, run, time, change_body(change), change_fields(change), json);
}

std::string begin_line(const char* database, const LogRun& run, const char* time,
                       const char* data_file, const DosFileStamp* stamp, bool json) {
    std::string body = "begin \"" + text_name(data_file) + "\"";
    std::string fields = "\"kind\":\"begin\",\"file\":" + json_name(data_file);
    if (stamp != nullptr) {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers,
                      " file %" PRIu64 ":%" PRIu64 " size %ld modified %" PRId64 ".%09ld%s",
                      stamp->device, stamp->inode, stamp->size, stamp->modified, stamp->modified_ns,
                      stamp->recent ? " recent" : "");
        body += numbers;
        std::snprintf(numbers, sizeof numbers,
                      ",\"device\":%" PRIu64 ",\"inode\":%" PRIu64
                      ",\"size\":%ld,\"modified\":\"%" PRId64 ".%09ld\"%s",
                      stamp->device, stamp->inode, stamp->size, stamp->modified, stamp->modified_ns,
                      stamp->recent ? ",\"recent\":true" : "");
        fields += numbers;
    }
    return group_line(database, run, time, body, fields, json);
}

LogLineInfo read_log_line(const std::string& line) {
    if (line.empty()) {
        return {};
    }
    return line[0] == '{' ? read_json_line(line) : read_text_line(line);
}

std::string log_open_reason(int error) {
    if (error == ENXIO) {
        return "a pipe that no process reads";
    }
    return error == EISDIR ? "not a regular file or pipe" : std::strerror(error);
}

const char* outcome_word(const RepairRun& run, RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Completed:
            if (!run.findings.data_changed && !run.findings.index_changed) {
                return "clean";
            }
            return run.options.check_only ? "damaged" : "repaired";
        case RunOutcome::Cancelled:
            return "cancelled";
        case RunOutcome::NotSaved:
        case RunOutcome::Failed:
        case RunOutcome::NotOpened:
        case RunOutcome::InUse:
            break;
    }
    return "error";
}

FixLog::FixLog() = default;

FixLog::~FixLog() {
    close();
}

bool FixLog::open(const char* path, bool json) {
    close();
    handle_ = dos_open_append(path);
    if (handle_ < 0) {
        return false;
    }
    json_ = json;
    failed_ = false;
    DosDateTime t = dos_date_time();
    char id[48];
    std::snprintf(id, sizeof id, "%04d%02d%02dT%02d%02d%02d-%d", t.year % 10000, t.month % 100,
                  t.day % 100, t.hour % 100, t.minute % 100, t.second % 100, dos_process_id());
    run_.id = id;
    own_groups_.clear();
    // A pipe has no length and is not read back.
    long size = dos_file_size(handle_);
    opened_size_ = size > 0 ? size : 0;
    char last = '\n';
    line_open_ =
        opened_size_ > 0 && dos_read_at(handle_, &last, 1, opened_size_ - 1) == 1 && last != '\n';
    opened_in_line_ = line_open_;
    scan_ = std::make_unique<LogScan>();
    scan_->handle = handle_;
    scan_->low = opened_size_;
    scan_->floor = opened_size_ > LOOKBACK_BYTES ? opened_size_ - LOOKBACK_BYTES : 0;
    return true;
}

void FixLog::close() {
    if (handle_ >= 0) {
        dos_close(handle_);
    }
    handle_ = -1;
    scan_.reset();
    inner_ = nullptr;
    begun_ = resolving_ = false;
}

bool FixLog::look_back(LoggedRun* found) {
    if (auto it = own_groups_.find(data_file_); it != own_groups_.end()) {
        *found = it->second;
        return true;
    }
    if (scan_ == nullptr || !scan_->find(data_file_, found)) {
        return false;
    }
    // A run of another process may have followed since the log was opened (it held the
    // lock then): the lines written since are read back too, this run's own passed over.
    long size = dos_file_size(handle_);
    if (!found->closed && size > opened_size_) {
        LogScan since;
        since.handle = handle_;
        since.floor = opened_size_;
        since.floor_starts_line = !opened_in_line_;
        since.low = size;
        since.skip_run = run_.id;
        LoggedRun later;
        if (since.find(data_file_, &later)) {
            *found = later;
        }
    }
    return true;
}

void FixLog::start_database(const RepairRun& run, const char* name, Reporter* inner) {
    database_ = name;
    inner_ = inner;
    run_.check = run.options.check_only;
    begun_ = stale_ = resolving_ = false;
    if (handle_ < 0) {
        return;
    }
    char path[MAX_UNIX_PATH];
    data_file_ =
        dos_unix_path(run.files.data_name, false, path, sizeof path) ? path : run.files.data_name;
    stamped_ = dos_file_stamp(run.files.data_name, &stamp_) == 0;
    previous_ = LoggedRun{};
    resolving_ = look_back(&previous_) && !previous_.closed && !previous_.run.check &&
                 previous_.run.id != run_.id;
}

// A run before this one on the data file that did not end is resolved at the head of this
// run's group, before its own lines, at the first thing the run says: by then it has deleted
// the new data file that run left, if it left one.
void FixLog::settle() {
    if (!resolving_) {
        return;
    }
    resolving_ = false;
    begin_group();
    bool none = stale_ || (previous_.stamped && stamped_ && !previous_.stamp.recent &&
                           dos_same_stamp(previous_.stamp, stamp_));
    const std::string& id = previous_.run.id;
    if (none) {
        write_line("discarded: run " + id +
                       " stopped before any of its changes reached the data file, which holds "
                       "none of them",
                   "\"kind\":\"discarded\",\"of_run\":\"" + id + "\"");
    } else {
        write_line("interrupted: run " + id +
                       " stopped before its end: of its changes, those this run logs again did "
                       "not reach the data file",
                   "\"kind\":\"interrupted\",\"of_run\":\"" + id + "\"");
    }
}

void FixLog::begin_group() {
    if (begun_ || handle_ < 0) {
        return;
    }
    begun_ = true;
    std::string time = time_now();
    std::string line = begin_line(database_.c_str(), run_, time.c_str(), data_file_.c_str(),
                                  stamped_ ? &stamp_ : nullptr, json_);
    write(line);
    own_groups_[data_file_] = LoggedRun{run_, stamped_, stamp_, false};
}

void FixLog::write_line(const std::string& body, const std::string& fields) {
    write(group_line(database_.c_str(), run_, time_now().c_str(), body, fields, json_));
}

// One write a line: a killed run leaves whole lines only.
void FixLog::write(std::string line) {
    if (handle_ < 0) {
        return;
    }
    if (line_open_) {
        line.insert(0, "\n");
    }
    int size = static_cast<int>(line.size());
    if (dos_write(handle_, line.data(), size) != size) {
        failed_ = true;
        return;
    }
    line_open_ = false;
}

void FixLog::end_cut_line() {
    if (handle_ >= 0 && line_open_) {
        write("");
    }
}

void FixLog::end_database(const RepairRun& run, RunOutcome outcome) {
    settle();
    if (begun_) {
        const char* word = outcome_word(run, outcome);
        write_line(std::string("end: ") + word,
                   std::string("\"kind\":\"end\",\"status\":\"") + word + "\"");
        own_groups_[data_file_].closed = true;
    }
    begun_ = false;
    inner_ = nullptr;
}

bool FixLog::is_database_file(const RepairRun& run, const char* header_name) const {
    return handle_ >= 0 &&
           (dos_same_file(handle_, run.files.data_name) ||
            dos_same_file(handle_, run.files.index_name) || dos_same_file(handle_, header_name));
}

void FixLog::finding(const RepairRun& run, const Finding& finding) {
    if (finding.problem == Problem::StaleNewFile) {
        stale_ = true;
        settle();
    } else {
        settle();
        if (handle_ >= 0) {
            begin_group();
            write(log_line(database_.c_str(), run_, time_now().c_str(), finding, json_));
        }
    }
    if (inner_ != nullptr) {
        inner_->finding(run, finding);
    }
}

void FixLog::failure(const RepairRun& run, const Failure& failure) {
    settle();
    if (inner_ != nullptr) {
        inner_->failure(run, failure);
    }
}

void FixLog::stage(const RepairRun& run, Stage stage) {
    settle();
    if (inner_ != nullptr) {
        inner_->stage(run, stage);
    }
}

void FixLog::count(const RepairRun& run, Counter counter, uint32_t value) {
    settle();
    if (inner_ != nullptr) {
        inner_->count(run, counter, value);
    }
}

StopRequest FixLog::poll_stop(const RepairRun& run) {
    settle();
    return inner_ != nullptr ? inner_->poll_stop(run) : StopRequest::None;
}
