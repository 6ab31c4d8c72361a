// Entries of the index file: for each record, the first two characters of every field and
// the record's number + 1 (16 bits, low byte first); index_entry_length bytes in all.
//
// The repair writes entry k for record k with write_record (dbfiles/records.h), so its
// index is in the records' physical order, and after the last entry an end entry that
// begins with the four bytes END_ENTRY_MARK. The rest of the end entry is what the entry
// buffer held: the entry written before it.
#pragma once

#include <cstdint>

#include "dbfiles/format.h"

inline constexpr char END_ENTRY_MARK[4] = {'\\', '(', '\xff', ')'};

// Fills entry (header.index_entry_length bytes) for record, which holds
// header.record_length characters, as record number `number`.
void build_index_entry(const DatabaseHeader& header, const char* record, uint32_t number,
                       char* entry);

// Puts the end mark over the first bytes of an entry of length bytes.
void mark_end_entry(char* entry, int length);
