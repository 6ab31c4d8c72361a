// The fuzz targets' current database: see current_db.h.
#include "fuzz/support/current_db.h"

#include <cstdio>
#include <cstring>

#include "calc/evaluator.h"
#include "dbfiles/database.h"
#include "fuzz/support/scratch.h"

namespace {

// NAME (10), CITY# (8, numeric), NOTE (1); record length 20.
constexpr const char* FIELD_NAMES[3] = {"NAME", "CITY#", "NOTE"};
constexpr int FIELD_LENGTHS[3] = {10, 8, 1};
// Laid out as the lengths above say: 10 + 8 + 1 characters and the closing CR make 20 bytes, and
// the array's last byte is the terminator.
char record[21] = "smith     12.50   x\r";

constexpr char CLIENTS_HDR[] = "TBX;3,Clients\r\nNAME\r\n10\r\nPHONE\r\n8\r\nC\r\n1\r\n|\r\n";
// Records of 20 bytes, matching the header's lengths 10, 8 and 1 plus CR. A leading "/" marks a
// deleted record, a leading "\\" the end-of-file record.
constexpr char CLIENTS_DTA[] =
    "Adams     555-0101a\r"
    "/old      555-0000b\r"
    "smith     555-0199c\r"
    "\\                  \r";
// Entries in physical order: two characters of each field, record number + 1.
constexpr unsigned char CLIENTS_INX[] = {'A', 'd', '5',  '5', 'a',  '\r', 1,   0,    '/', 'o', '5',
                                         '5', 'b', '\r', 2,   0,    's',  'm', '5',  '5', 'c', '\r',
                                         3,   0,   '\\', '(', 0xff, ')',  'c', '\r', 3,   0};

void write_text(const char* file, const char* text) {
    fuzz_write_file(file, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

}  // namespace

void fuzz_current_database(bool with_clients) {
    fuzz_dos_name("CUR", base_name, sizeof base_name);
    DatabaseHeader& h = database_header;
    h = DatabaseHeader{};
    // The length starts at 1 for the closing CR, so an offset is the length so far less 1: the
    // fields get offsets 0, 10 and 18, and the length grows to 11, 19 and 20.
    h.record_length = 1;
    for (int i = 0; i < 3; ++i) {
        FieldDescriptor& f = h.fields[i];
        std::snprintf(f.name_line, sizeof f.name_line, "%-65s", FIELD_NAMES[i]);
        f.offset = static_cast<uint16_t>(h.record_length - 1);
        f.length = static_cast<int16_t>(FIELD_LENGTHS[i]);
        f.row = static_cast<uint16_t>(3 + i);
        f.column = 14;
        f.window_length = f.length;
        h.record_length += f.length;
        if (f.length > h.max_field_length) {
            h.max_field_length = f.length;
        }
    }
    h.field_count = 3;
    // Two characters for each of the three fields and two bytes for the record number: 2 * 3 + 2.
    h.index_entry_length = 8;
    h.screen_image[0] = ' ';
    set_field_pointers(record);
    for (int i = 0; i < 3; ++i) {
        calc_record.fields[i] = field_pointers[i];
    }
    if (with_clients) {
        write_text("CLIENTS.HDR", CLIENTS_HDR);
        write_text("CLIENTS.DTA", CLIENTS_DTA);
        // Written with sizeof because the entries hold zero bytes: strlen in write_text would stop
        // after 7 bytes, inside the first entry.
        fuzz_write_file("CLIENTS.INX", CLIENTS_INX, sizeof CLIENTS_INX);
    }
}
