// Index entries: see index.h.
#include "dbfiles/index.h"

void build_index_entry(const DatabaseHeader& header, const char* record, uint32_t number,
                       char* entry) {
    int at = 0;
    for (int i = 0; i < header.field_count; ++i) {
        // A field of length 1 lends its second byte from the field (or the record end)
        // behind it; offset + 1 is always inside the record.
        entry[at++] = record[header.fields[i].offset];
        entry[at++] = record[header.fields[i].offset + 1];
    }
    uint32_t stored = number + 1;
    entry[at++] = static_cast<char>(stored & 0xFF);
    entry[at] = static_cast<char>((stored >> 8) & 0xFF);
}

void mark_end_entry(char* entry, int length) {
    for (int i = 0; i < 4 && i < length; ++i) {
        entry[i] = END_ENTRY_MARK[i];
    }
}
