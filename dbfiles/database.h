// The database being worked on: its base name, its loaded header, and one pointer per field
// into the record buffer.
//
// base_name is drive, path and name without extension in upper case (C:\DATA\MYFILE); the
// three files are base_name + ".HDR", ".DTA" and ".INX". database_header is filled by
// load_header (dbfiles/header.h). The record buffer is the one the repair reads records into
// (record_length + 1 characters, owned by the repair run); field_pointers[i] points at the
// first character of field i inside it, set by set_field_pointers once the buffer exists.
// The calculator's lookups and the field display read the fields through these pointers.
#pragma once

#include <string>

#include "dbfiles/format.h"

constexpr int MAX_BASE_NAME = 80;  // characters of base_name, terminator not counted

extern char base_name[MAX_BASE_NAME + 1];  // the chosen database, no extension [""]
extern DatabaseHeader database_header;     // header of the chosen database [empty]
extern char* field_pointers[MAX_FIELDS];   // field i inside the record buffer, or null [null]

// Points field_pointers at each field's offset in buffer, the record buffer (null buffer:
// all null). Fields past field_count stay null.
void set_field_pointers(char* buffer);

// Builds drive + ":" + path + "\" + name as the database selection combines them, in upper
// case: the path is taken without trailing blanks; an empty path or a lone "\" gives the
// root, a path holding a "\" is used as it stands, any other is put under the root; a
// non-empty name (trailing blanks removed) is added behind a "\". drive is the drive
// letter; path and name may be null. Writes at most size - 1 characters and a terminator.
void build_path(char drive, const char* path, const char* name, char* out, int size);

// base_name + extension (".DTA") into out, cut to size - 1 characters.
void database_file_name(const char* extension, char* out, int size);

// A database as a user names it on a command line: a Unix or DOS name, with or without the
// extension of its last component (a DOS name may start with a drive). base gets the name
// without that extension. False when no name is left, or it is too long to name its files by
// (the extension added).
bool database_base_name(const char* typed, std::string& base);

void reset_database();
