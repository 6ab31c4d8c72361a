// Directories named by DOS names.
#pragma once

// True when the DOS name (platform/dos_files.h) is a directory that can be entered; the
// current directory stays as it is.
bool dos_directory_exists(const char* dos_name);
