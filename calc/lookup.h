// Lookup of a value in another database: the @-words of the calculator that are not its own.
//
// The argument is "[@]key,database,key field,answer field". The lookup finds the first
// record of the other database whose key field equals the key (without regard to case) and
// returns its answer field; every failure is a result text "?" + code, never a notice:
//   "BAD DB ID"  the header file cannot be opened     "BAD DB"   it defines no field
//   "BAD DBKEY"  no field matches the key field name   "BAD ANSKEY" nor the answer field name
//   "BAD [KEY1"  a "[" key names no field of the current database
//   "BAD INX", "BAD DTA"  the index or data file cannot be opened or read
//   "Canceled"   Esc while the index was read from the start (cancel_flag is then 1)
//   "NOT FOUND"  no record has the key
//
// The other database's layout (field names, offsets, compare lengths) is cached from one
// lookup to the next and read again only when one of the three names changes or after a
// failure that concerns the files. So are the Unix paths of its index and data files: a lookup
// maps their DOS names once (listing each directory of the path) and then opens them by path,
// which always reaches the file there now, also one a repair renamed over the old one. The
// paths are forgotten when the calculator closes (forget_lookup_paths) and whenever a path no
// longer opens. Its files are the database name with ".hdr", ".inx" and
// ".dta"; a bare name (no ":", "/" or "\") is looked for in the directory of the current
// database (base_name), or in the current directory when no database is chosen yet.
//
// The index is first searched by halving, which finds the key when the index is sorted by
// the key field's first two characters; otherwise (and whenever the halving search meets a
// deleted entry) it is read from the start in large blocks.
#pragma once

#include <cstdint>

#include "dbfiles/format.h"
#include "platform/dos_files.h"

constexpr int LOOKUP_RESULT_SIZE = 201;    // result buffer: 200 characters and a terminator
constexpr int LOOKUP_KEY_LENGTH = 65;      // characters of the key that count
constexpr int LOOKUP_NAME_LENGTH = 45;     // characters of the database name that count
constexpr int LOOKUP_COMPARE_LENGTH = 65;  // characters of a field that are compared or returned
constexpr int LOOKUP_WORK_SIZE = 4001;     // the work buffer of one lookup
constexpr int LOOKUP_SCAN_LIMIT = 65533;   // entries the search from the start reads at most

// One field of the other database.
struct LookupField {
    char name[FIELD_NAME_LENGTH + 1];  // without leading or trailing blanks
    long offset;                       // in the record, from 0
    int compare_length;                // its length, at most LOOKUP_COMPARE_LENGTH
};

// The other database's layout, kept between lookups.
struct LookupCache {
    char database[LOOKUP_NAME_LENGTH + 1];    // names of the lookup the layout was read
    char key_name[FIELD_NAME_LENGTH + 1];     // for; database is emptied to force a
    char answer_name[FIELD_NAME_LENGTH + 1];  // new read
    bool valid;                               // the layout below was read completely
    int field_count;                          // 1 .. MAX_FIELDS
    LookupField fields[MAX_FIELDS];
    long record_length;  // 1 + the sum of the field lengths
    int entry_length;    // index entry: 2 * field_count + 2
    int key_field;       // number of the key field; its entry characters are at 2 * key_field
    int answer_field;    // number of the answer field
    char file_base[MAX_DOS_PATH];    // DOS name of the files, without extension, that the
    char index_path[MAX_UNIX_PATH];  // two Unix paths were mapped from; an empty path is
    char data_path[MAX_UNIX_PATH];   // mapped again
};
extern LookupCache lookup_cache;

// File calls made by lookups, for the benchmarks. Every read is positioned, so there are no
// seeks.
struct LookupStats {
    long index_reads;   // reads of the index file
    long data_reads;    // reads of the data file
    long name_maps;     // DOS names of index and data files mapped to Unix paths
    long entries_read;  // index entries examined
    long header_reads;  // header files read into the cache
};
extern LookupStats lookup_stats;

// Fills result (LOOKUP_RESULT_SIZE bytes) with the answer or "?" + code; see above.
void lookup_value(const char* argument, char* result);

// Reads the other database's header file (file_base + ".hdr") into the cache for the three
// names. Returns null, or the failure code.
const char* read_lookup_header(const char* file_base, const char* database, const char* key_name,
                               const char* answer_name);

// Number of the cached field that text names, or -1. The name is text's first 12
// characters up to a "]"; "[" counts as a blank; the first field that begins with it wins
// unless a later one has exactly its length.
int match_field_name(const char* text);

// Reads size bytes at number * size into buffer and terminates them (buffer holds size + 1).
// Returns 0, or -1 when the read fails. At or beyond the end of
// the file nothing is read and the buffer keeps what it held.
int read_fixed(int handle, unsigned number, int size, char* buffer);

// Forgets the Unix paths of the files; the calculator calls it when it closes, since the
// directories may change before it is opened again.
void forget_lookup_paths();

// Empties the cache and the counters.
void reset_lookup();
