// File operations of the library that report their own failures in an error box: the text
// "Error reading " or "Cannot open ", then the file's display name, then " file.".
//
// Handles are DOS file handles (platform/dos_files.h): 0 to 4 are the standard handles and
// are never closed, opened files have 5 and up. The caller keeps the handle and decides
// whether to go on after a failure; these operations only report it.
#pragma once

// Longest message report_file_error shows, in characters.
constexpr int MAX_REPORT_TEXT = 81;

// Error beep and the "Error:" box with prefix + name + " file.". The message has at most
// MAX_REPORT_TEXT characters and no more than fit inside a box on the screen (78 on 80
// columns); a longer name is cut so that the message keeps its " file." ending.
void report_file_error(const char* prefix, const char* name);

// Reads up to count bytes (no text translation). Returns the bytes read (0 at the end of the
// file), or -1 after reporting "Error reading " + name + " file.".
int read_with_report(int handle, void* buffer, int count, const char* name);

// Opens path for reading (no text translation) and stores the handle, or -1, in *handle_out.
// must 'M': the file must exist, and a failure is reported as "Cannot open " + name +
// " file."; any other letter makes a failure silent. On a machine with one diskette drive a
// path on A: or B: is opened on the letter that drive currently stands for, so DOS never asks
// for the other diskette. Returns 1 opened, 0 not.
int open_with_report(int* handle_out, const char* path, char must, const char* name);

// Closes *handle when it is above 4 and sets it to 0; the standard handles stay as they are.
void close_handle(int* handle);

// The single-diskette rule on its own: the drive letter path should be opened on, given the
// BIOS equipment byte and the drive the single diskette drive stands for (1: B, else A).
// Returns the letter to use (same case as in path), or 0 when path is left as it is.
char single_drive_letter(const char* path, unsigned char equipment, unsigned char current_drive);
