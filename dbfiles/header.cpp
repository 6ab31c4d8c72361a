// Header loading: see header.h.
#include "dbfiles/header.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbfiles/database.h"
#include "dbfiles/records.h"
#include "platform/dos_files.h"
#include "platform/text.h"
#include "platform/text_line.h"

namespace {

// All these limits apply to reads into the one buffer of HEADER_WORK_SIZE (1683) bytes that
// load_header allocates, so a limit raised above 1681 needs a larger buffer too.
constexpr int ID_LINE_MAX = 90;
constexpr int NAME_LINE_MAX = 1681;
constexpr int NUMERIC_LINE_MAX = 66;
constexpr int FIRST_SCREEN_LINE_MAX = 1681;
constexpr int SCREEN_LINE_MAX = 90;

// Up to four comma-separated numbers; consecutive commas count as one. Returns how many.
int read_numeric_line(const char* line, long long values[4]) {
    // Entries past the returned count are left untouched. Since empty places are skipped, "5,,10"
    // yields 5 and 10 with a count of 2, and the 10 is then taken as the row, not the column.
    int count = 0;
    const char* p = line;
    while (count < 4) {
        while (*p == ',') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        const char* end = p;
        // A value without digits counts as 0: "x,4" gives 0 and 4.
        values[count++] = read_header_number(p, &end);
        // Skip what is left of this value up to its comma.
        while (*end != '\0' && *end != ',') {
            ++end;
        }
        p = end;
    }
    return count;
}

// The counter and the title are searched for independently, each from the first ";" or "," in the
// whole line: "TBX;12,Stock" gives 12 and "Stock". A part that is missing keeps the value from
// reset_header.
void read_identification(char* line, DatabaseHeader& header) {
    if (const char* semicolon = std::strchr(line, ';')) {
        const char* end = semicolon;
        long long counter = read_header_number(semicolon + 1, &end);
        header.counter = static_cast<int32_t>(counter < INT32_MIN   ? INT32_MIN
                                              : counter > INT32_MAX ? INT32_MAX
                                                                    : counter);
    }
    trim_right(line);
    if (const char* comma = std::strchr(line, ',')) {
        // strncpy writes no terminator when the title has 60 characters or more, so the next line
        // sets it.
        std::strncpy(header.title, comma + 1, MAX_TITLE_LENGTH);
        header.title[MAX_TITLE_LENGTH] = '\0';
    }
}

// The header file being read. A failed read ends the reading like the end of the file, and
// is remembered: a header read only in part must never be taken for the whole.
struct HeaderFile {
    int handle;   // DOS handle, open for reading
    bool failed;  // a read or seek failed
};

// read_text_line on the header file; 0 at its end and after a failure.
int read_line(HeaderFile& file, char* line, int n) {
    int got = read_text_line(file.handle, line, n);
    if (got < 0) {
        file.failed = true;
        line[0] = '\0';
        return 0;
    }
    return got;
}

// Appends text to the screen image, up to SCREEN_IMAGE_LENGTH characters.
void append_screen(DatabaseHeader& header, int* used, const char* text, int length) {
    // Text beyond the image is dropped. The terminator lands at index 1681 at the latest, the last
    // element of the array.
    for (int i = 0; i < length && *used < SCREEN_IMAGE_LENGTH; ++i) {
        header.screen_image[(*used)++] = text[i];
    }
    header.screen_image[*used] = '\0';
}

// Reads the screen section; line holds its first line ("|...").
void read_screen(HeaderFile& file, char* line, DatabaseHeader& header) {
    int used = 0;
    // The image has a single "|" at index 0; the one that begins each file line is left out below
    // by starting at line + 1.
    append_screen(header, &used, "|", 1);
    for (;;) {
        int length = static_cast<int>(std::strlen(line));
        // A closing "|" is a border and not part of the row. The test for length > 1 keeps a line
        // of just "|" from losing its only character, which would make the appended length
        // negative.
        if (length > 1 && line[length - 1] == '|') {
            --length;
        }
        // Rows are joined as they come, without padding, so the second line starts at index 81
        // only when the first supplied 80 characters.
        append_screen(header, &used, line + 1, length - 1);
        if (read_line(file, line, SCREEN_LINE_MAX) == 0 || line[0] != '|') {
            break;
        }
    }
    // Up to 80 blanks follow the text, which fills out a short last row. Three full rows end at
    // 241 and are padded to 321.
    int padded = used + SCREEN_IMAGE_COLUMNS;
    while (used < padded && used < SCREEN_IMAGE_LENGTH) {
        header.screen_image[used++] = ' ';
    }
    header.screen_image[used] = '\0';
}

// Every field but the last 0 to MAX_FIELD_LENGTH, the last 0 to MAX_LAST_FIELD_LENGTH, the
// record at most MAX_RECORD_LENGTH.
bool lengths_valid(const DatabaseHeader& header) {
    for (int i = 0; i < header.field_count; ++i) {
        int bound = i + 1 < header.field_count ? MAX_FIELD_LENGTH : MAX_LAST_FIELD_LENGTH;
        if (header.fields[i].length < 0 || header.fields[i].length > bound) {
            return false;
        }
    }
    return header.record_length >= 1 && header.record_length <= MAX_RECORD_LENGTH;
}

// The record starts at 1 for its carriage return. The image gets a first character other than "|",
// by which load_header later sees that no screen section was read.
void reset_header(DatabaseHeader& header) {
    header.record_length = 1;
    header.field_count = 0;
    header.max_field_length = 0;
    header.counter = 0;
    header.title[0] = '\0';
    header.index_entry_length = 2;
    std::strcpy(header.screen_image, " ");
}

}  // namespace

long long read_header_number(const char* text, const char** end) {
    while (*text == ' ') {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        // Accumulation stops once the value exceeds INT32_MAX, so it cannot overflow however many
        // digits follow: 99999999999 stays at 9999999999. The remaining digits are still consumed,
        // so that end lies behind them.
        if (value <= INT32_MAX) {
            value = value * 10 + (*text - '0');
        }
        ++text;
    }
    if (end != nullptr) {
        *end = text;
    }
    return negative ? -value : value;
}

void build_default_screen(DatabaseHeader& header) {
    header.screen_image[0] = '|';
    std::memset(header.screen_image + 1, ' ', SCREEN_IMAGE_LENGTH - 1);
    header.screen_image[SCREEN_IMAGE_LENGTH] = '\0';
    for (int i = 0; i < header.field_count; ++i) {
        const FieldDescriptor& field = header.fields[i];
        int length = trimmed_length(field.name_line, FIELD_NAME_LENGTH);
        // Two blanks separate a name from its data: 5 characters before column 14 start at 7 and
        // end at 11. A full 12-character name gets one blank, because 14 - 12 - 2 would be column
        // 0; it starts at 1 instead.
        int column = length == FIELD_NAME_LENGTH ? field.column - 13 : field.column - length - 2;
        // Data close to the left edge leaves too little room, and the name then runs into the data
        // position.
        if (column < 1) {
            column = 1;
        }
        for (int k = 0; k < length; ++k) {
            int at = screen_image_index(field.row, column + k);
            if (at >= 1 && at < SCREEN_IMAGE_LENGTH) {
                header.screen_image[at] = field.name_line[k];
            }
        }
    }
}

HeaderResult load_header(const char* name, DatabaseHeader& header) {
    // Allocation comes before the reset, so HEADER_NO_MEMORY leaves the header as it was, whereas
    // HEADER_NOT_OPENED leaves it emptied.
    auto* line = static_cast<char*>(std::malloc(HEADER_WORK_SIZE));
    if (line == nullptr) {
        return HEADER_NO_MEMORY;
    }
    line[0] = '\0';
    reset_header(header);
    char file_name[MAX_UNIX_PATH];
    std::snprintf(file_name, sizeof file_name, "%s.HDR", name);
    int handle = dos_open(file_name, DOS_READ_ONLY);
    if (handle < 0) {
        std::free(line);
        return HEADER_NOT_OPENED;
    }
    HeaderResult result = HEADER_OK;
    HeaderFile file{handle, false};
    // Without "TBX" the line just read already belongs to the first field or the screen, so the
    // file is rewound to read it again.
    if (read_line(file, line, ID_LINE_MAX) > 0 && std::strncmp(line, "TBX", 3) == 0) {
        read_identification(line, header);
    } else if (!file.failed && dos_seek(handle, 0, DOS_SEEK_SET) != 0) {
        file.failed = true;
    }
    while (!file.failed && read_line(file, line, NAME_LINE_MAX) > 0) {
        if (line[0] == '|') {
            read_screen(file, line, header);
            break;
        }
        if (header.field_count == MAX_FIELDS) {
            result = HEADER_TOO_MANY_FIELDS;
            break;
        }
        // The slot is filled in place but belongs to the header only once field_count is raised at
        // the end of the loop; leaving the loop earlier keeps the field out.
        FieldDescriptor& field = header.fields[header.field_count];
        trim_right(line);
        std::memset(field.name_line, ' ', NAME_LINE_LENGTH);
        size_t kept = std::strlen(line);
        std::memcpy(field.name_line, line, kept < NAME_LINE_LENGTH ? kept : NAME_LINE_LENGTH);
        field.name_line[NAME_LINE_LENGTH] = '\0';
        // The numeric line overwrites the buffer, so the name must have been copied out by now.
        if (read_line(file, line, NUMERIC_LINE_MAX) == 0) {
            break;
        }
        long long values[4] = {0, 0, 0, 0};
        int count = read_numeric_line(line, values);
        long long length = values[0];
        long long row = default_field_row(header.field_count);
        long long column = default_field_column(header.field_count);
        // The window defaults to the length as read, so a field of length 0 without a window of
        // its own fails the range check below.
        long long window = length;
        if (count > 1) {
            row = values[1];
        }
        if (count > 2) {
            column = values[2];
        }
        if (count > 3) {
            window = values[3];
        }
        // Lengths are checked after the loop; held to 16 bits, their sum cannot overflow.
        length = length < INT16_MIN ? INT16_MIN : length > INT16_MAX ? INT16_MAX : length;
        field.length = static_cast<int16_t>(length);
        // The carriage return counted in record_length is taken off again: lengths 10 and 5 give
        // offsets 0 and 10 and a record length of 16.
        field.offset = static_cast<uint16_t>(header.record_length - 1);
        header.record_length += static_cast<int>(length);
        if (length > header.max_field_length) {
            header.max_field_length = static_cast<int>(length);
        }
        field.row = static_cast<uint16_t>(row);
        field.column = static_cast<uint16_t>(column);
        field.window_length = static_cast<uint16_t>(window);
        // The check uses the wide values, not the 16-bit fields: a row of 65541 is stored as 5 but
        // is still refused here.
        if (row < FIRST_SCREEN_ROW || row > LAST_SCREEN_ROW || column < 2 || column > 79 ||
            window < 1 || window > MAX_WINDOW_LENGTH) {
            result = HEADER_BAD_FIELD;
            break;
        }
        ++header.field_count;
    }
    header.index_entry_length = 2 * header.field_count + 2;
    dos_close(handle);
    // Later checks outrank earlier ones: a bad length replaces a field error, and a failed read
    // replaces both.
    if (!lengths_valid(header)) {
        result = HEADER_BAD_LENGTH;
    }
    if (file.failed) {
        note_record_failure(RecordOp::Read, EIO);
        result = HEADER_READ_FAILED;
    }
    if (header.screen_image[0] != '|') {
        build_default_screen(header);
    }
    std::free(line);
    return result;
}

HeaderResult load_header(const char* name) {
    return load_header(name, database_header);
}
