// The columns of an export: the field names of the header as the formats write them, and the
// columns the export adds (the record's number, the deleted flag).
//
// A field's name is the first FIELD_NAME_LENGTH characters of its name line without trailing
// blanks, in UTF-8 through the code page. Names are unique without regard to ASCII case (as
// SQLite's column names are): an empty name becomes FIELDnn (nn its field number from 1,
// two digits at least), and a name already taken, by a field before it or by a column the
// export adds, gets "_2", "_3", ... behind it.
#pragma once

#include <string>
#include <vector>

#include "dbfiles/format.h"
#include "export/code_page.h"

inline constexpr char RECORD_COLUMN[] = "record";    // the record's number in the data file
inline constexpr char DELETED_COLUMN[] = "deleted";  // the deleted flag

// The names of the header's fields, unique among themselves and against the added columns
// (taken, each as the export names it).
std::vector<std::string> field_columns(const DatabaseHeader& header, const CodePage& page,
                                       const std::vector<std::string>& taken);
