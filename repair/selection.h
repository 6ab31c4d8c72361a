// Choosing the database to repair: drive, path and one of the header files found there,
// asked again and again until a database is accepted (its data file exists and its header
// loads) or the user presses Esc.
//
// Screen positions are 1-based. A file list entry is 12 characters: the name part in
// characters 1 to 8 (blank-padded), the extension in 9 to 11, then the terminator.
#pragma once

#include <string>

#include "dbfiles/header.h"

constexpr int MAX_LISTED_FILES = 50;
constexpr int LIST_ENTRY_SIZE = 12;
constexpr int CURRENT_DIRECTORY_MAX = 50;
constexpr int PATH_ANSWER_WIDTH = 50;
constexpr int TITLE_SHOWN_MAX = 50;  // characters of a listed database's title

using FileList = char[MAX_LISTED_FILES][LIST_ENTRY_SIZE];

// Runs the dialogue: returns with base_name set and the header loaded into database_header,
// or with cancel_flag set.
void choose_database();
// True when the directory (a DOS name) exists; an empty name counts as existing. The
// current directory is the same afterwards.
bool directory_exists(const char* name);
// Fills list with the plain files that match pattern (a DOS name with wildcards), at most
// MAX_LISTED_FILES, in the order the system gives them; returns how many.
int list_files(const char* pattern, FileList& list);
// Shows the sorted list under the name field and lets the user type a name or a number or
// move to an entry; chosen gets the name (at most 8 characters). Sets cancel_flag on Esc.
// drive and path locate the listed files, to show the titles of their databases.
void pick_database(int count, FileList& list, char drive, const char* path, char* chosen);
// The title a header file's identification line gives, for the list (at most 50).
void read_database_title(const char* header_name, char* title);
// The banner screen drawn before each drive question.
void draw_banner();

// The notice of a header that did not load as load_header returned it ("" for none): the
// file that cannot be opened, the read error, the shortage, or the invalid header.
std::string header_notice(HeaderResult result, const char* base);
// Its problem code for JSON.
const char* header_code(HeaderResult result);
