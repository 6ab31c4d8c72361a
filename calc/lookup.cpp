// The lookup in another database; the model is in lookup.h.
//
// One lookup: split the argument, refill the cache when needed, resolve the key, open the
// index and data files read-only by their mapped paths, search by halving, fall back to reading the
// index from the start, copy the answer, close the files. Record numbers and entry numbers are
// unsigned 16-bit as in the files; file positions are computed in long, and every read names its
// position (dos_read_at), so no handle's position matters.
//
// The halving search works on lo and hi as unsigned 16-bit numbers. When it would move hi
// below entry 0 it ends (and hands over to the search from the start) instead of letting hi
// wrap to 65535, which on a large index would start the search again from the middle and
// never end.
//
// Only the bytes that are compared or returned are read from a data record: the key field's
// compare-length characters, and the answer field's once the record is found.
#include "calc/lookup.h"

#include <cstdio>
#include <cstring>

#include "dbfiles/database.h"
#include "dbfiles/field_name.h"
#include "dbfiles/header.h"
#include "input/keys.h"
#include "input/memory.h"
#include "platform/ascii.h"
#include "platform/cancel.h"
#include "platform/dos_files.h"
#include "platform/text.h"
#include "platform/text_line.h"

LookupCache lookup_cache;
LookupStats lookup_stats;

namespace {

constexpr int HEADER_LINE_LENGTH = 1681;  // name lines may carry long attribute clauses
constexpr int NUMERIC_LINE_LENGTH = 66;
constexpr int SCAN_BLOCK_SIZE = 16384;  // bytes of the index read at a time from the start
constexpr int KEY_CHECK_INTERVAL = 32;  // entries between two looks at the keyboard
constexpr int MAX_FIELD_LENGTH_READ = 4000;

// The index read from the start, SCAN_BLOCK_SIZE bytes at a time.
char scan_block[SCAN_BLOCK_SIZE];

// The parts of the argument.
struct LookupArgument {
    char key[LOOKUP_KEY_LENGTH + 1];
    char database[LOOKUP_NAME_LENGTH + 1];
    char key_name[FIELD_NAME_LENGTH + 1];
    char answer_name[FIELD_NAME_LENGTH + 1];
};

// Parts of the work buffer.
constexpr int ENTRY_AT = 0;                     // one index entry (at most 142 bytes)
constexpr int KEY_AT = 256;                     // the key field of the record compared
constexpr int ANSWER_AT = KEY_AT + 128;         // the answer field of the record found
constexpr int SEARCH_KEY_AT = ANSWER_AT + 128;  // the search key

bool same_ignoring_case(const char* a, const char* b) {
    while (*a != 0 && ascii_upper(*a) == ascii_upper(*b)) {
        ++a;
        ++b;
    }
    return ascii_upper(*a) == ascii_upper(*b);
}

// Compares n characters without regard to case: < 0, 0 or > 0.
int compare_counted(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        int d = static_cast<unsigned char>(ascii_upper(a[i])) -
                static_cast<unsigned char>(ascii_upper(b[i]));
        if (d != 0) {
            return d;
        }
    }
    return 0;
}

// Compares two zero-terminated texts without regard to case.
int compare_texts(const char* a, const char* b) {
    while (*a != 0 && ascii_upper(*a) == ascii_upper(*b)) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(ascii_upper(*a)) -
           static_cast<unsigned char>(ascii_upper(*b));
}

// Copies [first, last) without its leading and trailing blanks, cut to max characters.
void copy_part(const char* first, const char* last, char* out, int max) {
    while (first < last && *first == ' ') {
        ++first;
    }
    while (last > first && last[-1] == ' ') {
        --last;
    }
    int n = static_cast<int>(last - first);
    if (n > max) {
        n = max;
    }
    std::memcpy(out, first, static_cast<size_t>(n));
    out[n] = 0;
}

void split_argument(const char* argument, LookupArgument& parts) {
    if (*argument == '@') {
        ++argument;
    }
    char* outs[4] = {parts.key, parts.database, parts.key_name, parts.answer_name};
    const int maxes[4] = {LOOKUP_KEY_LENGTH, LOOKUP_NAME_LENGTH, FIELD_NAME_LENGTH,
                          FIELD_NAME_LENGTH};
    const char* p = argument;
    for (int i = 0; i < 4; ++i) {
        const char* end = p;
        while (*end != 0 && *end != ',') {
            ++end;
        }
        copy_part(p, end, outs[i], maxes[i]);
        p = *end == ',' ? end + 1 : end;
    }
}

// The other database's files without extension: the name as given when it holds a drive or
// a directory, else the name in the current database's directory (or the current one).
void file_base_name(const char* database, char* out, int size) {
    if (std::strpbrk(database, ":/\\") != nullptr) {
        std::snprintf(out, static_cast<size_t>(size), "%s", database);
        return;
    }
    char directory[MAX_DOS_PATH];
    directory[0] = 0;
    if (base_name[0] != 0) {
        std::snprintf(directory, sizeof directory, "%s", base_name);
        char* last = std::strrchr(directory, '\\');
        char* slash = std::strrchr(directory, '/');
        if (slash != nullptr && (last == nullptr || slash > last)) {
            last = slash;
        }
        if (last != nullptr) {
            *last = 0;
        } else {
            directory[0] = 0;
        }
    } else if (dos_current_directory(directory, sizeof directory) != 0) {
        directory[0] = 0;
    }
    if (directory[0] != 0 && directory[1] == ':') {
        build_path(directory[0], directory + 2, database, out, size);
    } else {
        std::snprintf(out, static_cast<size_t>(size), "%s", database);
    }
}

// Reads size bytes at position into buffer; as read_fixed, nothing changes at the end.
int read_data(int handle, long position, int size, char* buffer) {
    ++lookup_stats.data_reads;
    return dos_read_at(handle, buffer, size, position) < 0 ? -1 : 0;
}

// Opens the file base + extension read-only by its mapped Unix path (path, MAX_UNIX_PATH
// bytes), mapping the name first when the path is empty or no longer opens. Returns the
// handle, or -1 with the path emptied.
int open_mapped(const char* base, const char* extension, char* path) {
    if (path[0] != 0) {
        int handle = dos_open_path(path, DOS_READ_ONLY);
        if (handle >= 0) {
            return handle;
        }
    }
    char name[MAX_DOS_PATH + 8];
    std::snprintf(name, sizeof name, "%s%s", base, extension);
    ++lookup_stats.name_maps;
    int handle =
        dos_unix_path(name, false, path, MAX_UNIX_PATH) ? dos_open_path(path, DOS_READ_ONLY) : -1;
    if (handle < 0) {
        path[0] = 0;
    }
    return handle;
}

// The index read from the start.
struct IndexScan {
    int handle;
    int entry_length;
    long position;  // of the next byte to read from the file
    int start;      // first unused byte in scan_block
    int end;        // bytes held in scan_block
    bool at_end;    // the file has been read to its end
};

enum class NextEntry { Entry, End, Failed };

// The next entry into entry (entry_length bytes). A last entry cut short by the end of the
// file overwrites only the bytes it has.
NextEntry next_entry(IndexScan& scan, char* entry) {
    int length = scan.entry_length;
    while (scan.end - scan.start < length && !scan.at_end) {
        int rest = scan.end - scan.start;
        std::memmove(scan_block, scan_block + scan.start, static_cast<size_t>(rest));
        scan.start = 0;
        scan.end = rest;
        ++lookup_stats.index_reads;
        int got =
            dos_read_at(scan.handle, scan_block + rest, SCAN_BLOCK_SIZE - rest, scan.position);
        if (got < 0) {
            return NextEntry::Failed;
        }
        scan.position += got;
        if (got == 0) {
            scan.at_end = true;
        }
        scan.end += got;
    }
    int available = scan.end - scan.start;
    if (available == 0) {
        return NextEntry::End;
    }
    int n = available < length ? available : length;
    std::memcpy(entry, scan_block + scan.start, static_cast<size_t>(n));
    scan.start += n;
    ++lookup_stats.entries_read;
    return NextEntry::Entry;
}

// State of one search.
struct Search {
    int index;           // index file handle
    int data;            // data file handle
    char* entry;         // the entry in hand
    char* record_key;    // the key field of the record last read
    const char* key;     // the resolved key
    const char* search;  // the search key: key padded or cut to the compare length
    int prefix_length;   // entry characters compared: 1 or 2
    unsigned found;      // the record found
};

unsigned entry_record(const Search& s) {
    const unsigned char* number =
        reinterpret_cast<const unsigned char*>(s.entry) + 2 * lookup_cache.field_count;
    return (static_cast<unsigned>(number[0] | number[1] << 8) - 1) & 0xFFFF;
}

// Reads the key field of the entry's record and compares it with the search key. Returns
// false when the read fails.
bool compare_record(Search& s, int& order) {
    const LookupField& key = lookup_cache.fields[lookup_cache.key_field];
    unsigned record = entry_record(s);
    long position = static_cast<long>(record) * lookup_cache.record_length + key.offset;
    if (read_data(s.data, position, key.compare_length, s.record_key) != 0) {
        return false;
    }
    order = compare_counted(s.record_key, s.search, key.compare_length);
    if (order == 0) {
        s.found = record;
    }
    return true;
}

enum class Outcome { Found, Missed, Failed };

// The halving search over entries 0 .. n - 1. code receives the failure code.
Outcome halving_search(Search& s, unsigned n, const char*& code) {
    unsigned lo = 0;
    unsigned hi = (n - 1) & 0xFFFF;
    char key_prefix[3] = {s.key[0], s.key[0] != 0 ? s.key[1] : '\0', 0};
    int k = lookup_cache.key_field;
    while (lo <= hi) {
        unsigned m = lo + (hi - lo) / 2;
        if (m > n) {
            return Outcome::Missed;
        }
        ++lookup_stats.entries_read;
        if (read_fixed(s.index, m, lookup_cache.entry_length, s.entry) != 0) {
            code = "BAD INX";
            return Outcome::Failed;
        }
        int order = 0;
        if (s.entry[0] == '/') {
            return Outcome::Missed;
        }
        if (s.entry[0] == '\\') {
            order = 1;
        } else {
            char prefix[3] = {s.entry[2 * k], s.prefix_length == 2 ? s.entry[2 * k + 1] : '\0', 0};
            order = compare_texts(prefix, key_prefix);
            if (order == 0 && !compare_record(s, order)) {
                code = "BAD DTA";
                return Outcome::Failed;
            }
            if (order == 0) {
                return Outcome::Found;
            }
        }
        if (order < 0) {
            lo = m + 1;
        } else {
            if (m == 0) {
                return Outcome::Missed;
            }
            hi = m - 1;
        }
    }
    return Outcome::Missed;
}

bool cancel_pressed() {
    if (merge_typeahead() == 1) {
        return true;
    }
    if (cancel_requested()) {
        cancel_flag = 1;
        return true;
    }
    return false;
}

// Reads the index from its first entry. code receives "NOT FOUND" or the failure code.
Outcome search_from_start(Search& s, const char*& code) {
    IndexScan scan{s.index, lookup_cache.entry_length, 0, 0, 0, false};
    int k = lookup_cache.key_field;
    for (long i = 0; i < LOOKUP_SCAN_LIMIT; ++i) {
        if (i % KEY_CHECK_INTERVAL == 0 && cancel_pressed()) {
            code = "Canceled";
            return Outcome::Failed;
        }
        NextEntry next = next_entry(scan, s.entry);
        if (next == NextEntry::Failed) {
            code = "BAD INX";
            return Outcome::Failed;
        }
        // Past the end the entry would stay as it was, and it has been examined already.
        if (next == NextEntry::End || s.entry[0] == '\\') {
            break;
        }
        if (s.entry[0] == '/' || compare_counted(s.entry + 2 * k, s.search, s.prefix_length) != 0) {
            continue;
        }
        int order = 0;
        if (!compare_record(s, order)) {
            code = "BAD DTA";
            return Outcome::Failed;
        }
        if (order == 0) {
            return Outcome::Found;
        }
    }
    code = "NOT FOUND";
    return Outcome::Failed;
}

// The key as the lookup searches for it (step "resolve the key"); false with code set when
// a "[" key names no field.
bool resolve_key(const char* text, char* key, const char*& code) {
    // A field's characters in the current record, at most LOOKUP_KEY_LENGTH of them; no
    // record gives an empty key.
    auto field_value = [&](int field) {
        int length = database_header.fields[field].length;
        const char* value = field_pointers[field];
        if (value == nullptr || length < 0) {
            length = 0;
        }
        if (length > LOOKUP_KEY_LENGTH) {
            length = LOOKUP_KEY_LENGTH;
        }
        if (length > 0) {
            std::memcpy(key, value, static_cast<size_t>(length));
        }
        key[length] = 0;
        trim_right(key);
    };
    if (text[0] == '"') {
        const char* first = text + 1;
        const char* close = std::strrchr(first, '"');
        int n = static_cast<int>(close != nullptr ? close - first : std::strlen(first));
        if (n > LOOKUP_KEY_LENGTH) {
            n = LOOKUP_KEY_LENGTH;
        }
        std::memcpy(key, first, static_cast<size_t>(n));
        key[n] = 0;
        trim_right(key);
        return true;
    }
    if (text[0] == '[') {
        int field = find_field_by_name(text + 1);
        if (field < 0 || field >= database_header.field_count) {
            code = "BAD [KEY1";
            return false;
        }
        field_value(field);
        return true;
    }
    int field = find_field_by_name(text);
    if (field >= 0 && field < database_header.field_count) {
        field_value(field);
    } else {
        std::snprintf(key, LOOKUP_KEY_LENGTH + 1, "%s", text);
        trim_right(key);
    }
    if (std::strlen(key) < 2) {
        std::strcat(key, key[0] == 0 ? "  " : " ");
    }
    return true;
}

// Everything of one lookup after the work buffer is there. Returns null with the answer
// in result, or the failure code.
const char* run_lookup(const char* argument, char* work, char* result) {
    LookupArgument parts;
    split_argument(argument, parts);

    if (!lookup_cache.valid || !same_ignoring_case(parts.database, lookup_cache.database) ||
        !same_ignoring_case(parts.key_name, lookup_cache.key_name) ||
        !same_ignoring_case(parts.answer_name, lookup_cache.answer_name)) {
        // Without a name the joined path would be the directory itself.
        if (parts.database[0] == 0) {
            return "BAD DB ID";
        }
        char base[MAX_DOS_PATH];
        file_base_name(parts.database, base, sizeof base);
        if (const char* code =
                read_lookup_header(base, parts.database, parts.key_name, parts.answer_name)) {
            return code;
        }
    }

    char key[LOOKUP_KEY_LENGTH + 3];
    const char* code = nullptr;
    if (!resolve_key(parts.key, key, code)) {
        return code;
    }

    LookupCache& c = lookup_cache;
    char base[MAX_DOS_PATH];
    file_base_name(parts.database, base, sizeof base);
    if (std::strcmp(base, c.file_base) != 0) {
        std::snprintf(c.file_base, sizeof c.file_base, "%s", base);
        forget_lookup_paths();
    }
    Search s{};
    s.index = open_mapped(base, ".inx", c.index_path);
    if (s.index < 0) {
        return "BAD INX";
    }
    s.data = open_mapped(base, ".dta", c.data_path);
    if (s.data < 0) {
        dos_close(s.index);
        return "BAD DTA";
    }

    const LookupField& key_field = lookup_cache.fields[lookup_cache.key_field];
    char* search = work + SEARCH_KEY_AT;
    std::memset(search, ' ', LOOKUP_COMPARE_LENGTH);
    size_t key_length = std::strlen(key);
    std::memcpy(search, key,
                key_length < static_cast<size_t>(key_field.compare_length)
                    ? key_length
                    : static_cast<size_t>(key_field.compare_length));
    search[key_field.compare_length] = 0;
    std::memset(work, 0, SEARCH_KEY_AT);
    s.entry = work + ENTRY_AT;
    s.record_key = work + KEY_AT;
    s.key = key;
    s.search = search;
    s.prefix_length = key_field.compare_length == 1 ? 1 : 2;

    long size = dos_file_size(s.data);
    Outcome outcome = Outcome::Failed;
    if (size < 0) {
        code = "BAD DTA";
    } else {
        long records = size / lookup_cache.record_length;
        unsigned n = records > 0xFFFF ? 0xFFFFu : static_cast<unsigned>(records);
        outcome = halving_search(s, n, code);
        if (outcome == Outcome::Missed) {
            outcome = search_from_start(s, code);
        }
    }
    if (outcome == Outcome::Found) {
        const LookupField& answer = lookup_cache.fields[lookup_cache.answer_field];
        char* text = work + ANSWER_AT;
        std::memset(text, ' ', static_cast<size_t>(answer.compare_length));
        text[answer.compare_length] = 0;
        long position = static_cast<long>(s.found) * lookup_cache.record_length + answer.offset;
        if (read_data(s.data, position, answer.compare_length, text) != 0) {
            code = "BAD DTA";
        } else {
            std::snprintf(result, LOOKUP_RESULT_SIZE, "%s", text);
            code = nullptr;
        }
    }
    dos_close(s.data);
    dos_close(s.index);
    return code;
}

bool empties_cache(const char* code) {
    static const char* const CODES[] = {"BAD DB ID",  "BAD DB",  "BAD DBKEY",
                                        "BAD ANSKEY", "BAD INX", "BAD DTA"};
    for (const char* c : CODES) {
        if (std::strcmp(c, code) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void lookup_value(const char* argument, char* result) {
    result[0] = 0;
    char* work = renew_block(nullptr, LOOKUP_WORK_SIZE);
    if (work == nullptr) {
        return;
    }
    const char* code = run_lookup(argument, work, result);
    if (code != nullptr) {
        std::snprintf(result, LOOKUP_RESULT_SIZE, "?%s", code);
        if (empties_cache(code)) {
            lookup_cache.database[0] = 0;
            lookup_cache.valid = false;
            forget_lookup_paths();
        }
    }
    release_block(work);
}

const char* read_lookup_header(const char* file_base, const char* database, const char* key_name,
                               const char* answer_name) {
    LookupCache& c = lookup_cache;
    std::snprintf(c.database, sizeof c.database, "%s", database);
    std::snprintf(c.key_name, sizeof c.key_name, "%s", key_name);
    std::snprintf(c.answer_name, sizeof c.answer_name, "%s", answer_name);
    c.valid = false;
    c.field_count = 0;

    char name[MAX_DOS_PATH + 8];
    std::snprintf(name, sizeof name, "%s.hdr", file_base);
    int handle = dos_open(name, DOS_READ_ONLY);
    if (handle < 0) {
        return "BAD DB ID";
    }
    ++lookup_stats.header_reads;
    static char line[HEADER_LINE_LENGTH + 1];
    char numbers[NUMERIC_LINE_LENGTH + 1];
    long sum = 0;
    bool first = true;
    while (c.field_count < MAX_FIELDS && read_text_line(handle, line, HEADER_LINE_LENGTH) > 0) {
        if (first && std::strncmp(line, "TBX", 3) == 0) {
            first = false;
            continue;
        }
        first = false;
        if (line[0] == '|') {
            break;
        }
        if (read_text_line(handle, numbers, NUMERIC_LINE_LENGTH) <= 0) {
            break;
        }
        // The field length, the first number of the numeric line.
        const long long length = read_header_number(numbers);
        if (length < 1 || length > MAX_FIELD_LENGTH_READ) {
            break;
        }
        LookupField& f = c.fields[c.field_count++];
        line[FIELD_NAME_LENGTH] = 0;
        copy_part(line, line + std::strlen(line), f.name, FIELD_NAME_LENGTH);
        f.offset = sum;
        f.compare_length =
            length < LOOKUP_COMPARE_LENGTH ? static_cast<int>(length) : LOOKUP_COMPARE_LENGTH;
        sum += length;
    }
    dos_close(handle);
    if (c.field_count == 0) {
        return "BAD DB";
    }
    c.record_length = 1 + sum;
    c.entry_length = 2 * c.field_count + 2;
    c.key_field = match_field_name(key_name);
    if (c.key_field < 0) {
        return "BAD DBKEY";
    }
    c.answer_field = match_field_name(answer_name);
    if (c.answer_field < 0) {
        return "BAD ANSKEY";
    }
    c.valid = true;
    return nullptr;
}

int match_field_name(const char* text) {
    char name[FIELD_NAME_LENGTH + 1];
    int length = 0;
    while (length < FIELD_NAME_LENGTH && text[length] != 0 && text[length] != ']') {
        name[length] = text[length] == '[' ? ' ' : text[length];
        ++length;
    }
    length = trimmed_length(name, length);
    return match_typed_name({name, static_cast<size_t>(length)}, lookup_cache.field_count,
                            [](int i) { return std::string_view(lookup_cache.fields[i].name); });
}

int read_fixed(int handle, unsigned number, int size, char* buffer) {
    long position = static_cast<long>(number) * size;
    ++lookup_stats.index_reads;
    int got = dos_read_at(handle, buffer, size, position);
    if (got < 0) {
        return -1;
    }
    if (got > 0) {
        buffer[size] = 0;
    }
    return 0;
}

void forget_lookup_paths() {
    lookup_cache.index_path[0] = 0;
    lookup_cache.data_path[0] = 0;
}

void reset_lookup() {
    lookup_cache = LookupCache{};
    lookup_stats = LookupStats{};
}
