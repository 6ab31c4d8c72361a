// The current directory as DOS changes it: the process's working directory.
#pragma once

// Makes the directory named by a DOS name (platform/dos_files.h) current. Returns 0, or -1
// (dos_last_error() does not change) when it is no directory that can be entered.
int dos_change_directory(const char* dos_name);
