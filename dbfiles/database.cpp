// The current database: see database.h.
#include "dbfiles/database.h"

#include <cctype>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/text.h"

// Holds the current database as shared state: its base name, its header, and a pointer to each
// field in a record buffer owned elsewhere. The functions below build DOS names, derive file names
// from base_name and return the state to empty. The header must be loaded before the field
// pointers are set, because their offsets come from it.
char base_name[MAX_BASE_NAME + 1];
DatabaseHeader database_header;
char* field_pointers[MAX_FIELDS];

void set_field_pointers(char* buffer) {
    for (int i = 0; i < MAX_FIELDS; ++i) {
        bool present = buffer != nullptr && i < database_header.field_count;
        field_pointers[i] = present ? buffer + database_header.fields[i].offset : nullptr;
    }
}

namespace {

// Appends text[0..length) to out at *used, keeping room for the terminator.
void append(char* out, int size, int* used, const char* text, int length) {
    // Text that does not fit is dropped silently; the last byte stays free for the terminator,
    // which the caller writes.
    for (int i = 0; i < length && *used < size - 1; ++i) {
        out[(*used)++] = text[i];
    }
}

}  // namespace

void build_path(char drive, const char* path, const char* name, char* out, int size) {
    if (size <= 0) {
        return;
    }
    int used = 0;
    char head[2] = {drive, ':'};
    append(out, size, &used, head, 2);
    int path_length = trimmed_length(path);
    // With drive c, path "data" and name "my" the result is C:\DATA\MY; an empty path gives C:\MY.
    if (path_length == 0 || (path_length == 1 && path[0] == '\\')) {
        append(out, size, &used, "\\", 1);
    } else {
        bool has_backslash = false;
        for (int i = 0; i < path_length; ++i) {
            has_backslash = has_backslash || path[i] == '\\';
        }
        if (!has_backslash) {
            append(out, size, &used, "\\", 1);
        }
        append(out, size, &used, path, path_length);
    }
    int name_length = trimmed_length(name);
    if (name_length > 0) {
        // The root already ends in a backslash; a path never does unless it is the root.
        if (used == 0 || out[used - 1] != '\\') {
            append(out, size, &used, "\\", 1);
        }
        append(out, size, &used, name, name_length);
    }
    out[used] = '\0';
    for (int i = 0; i < used; ++i) {
        // The cast matters because toupper is undefined for negative char values.
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
    }
}

void database_file_name(const char* extension, char* out, int size) {
    if (size <= 0) {
        return;
    }
    int used = 0;
    append(out, size, &used, base_name, static_cast<int>(std::strlen(base_name)));
    append(out, size, &used, extension, static_cast<int>(std::strlen(extension)));
    out[used] = '\0';
}

bool database_base_name(const char* typed, std::string& base) {
    size_t last = 0;
    for (size_t i = 0; typed[i] != '\0'; ++i) {
        // last ends up at the start of the final component, so a dot in a directory name is
        // ignored: C:\MY.DIR\FILE.DTA gives last = 10 and is cut at 14.
        if (typed[i] == '\\' || typed[i] == '/' || (i == 1 && typed[i] == ':')) {
            last = i + 1;
        }
    }
    base = typed;
    size_t dot = base.find('.', last);
    if (dot != std::string::npos) {
        base.resize(dot);
    }
    // The 5 covers a dot, three extension letters and the terminator. base is overwritten even
    // when the result is false.
    return base.size() > last && base.size() + 5 <= static_cast<size_t>(MAX_UNIX_PATH);
}

void reset_database() {
    base_name[0] = '\0';
    database_header = DatabaseHeader{};
    set_field_pointers(nullptr);
}
