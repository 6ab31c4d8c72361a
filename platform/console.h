// The console of a line-oriented program: standard output for what it tells the user and
// standard input for what the user types. Bytes go out as given ("\r\n" stays CR LF).
//
// Tests point the console at other streams with console_use(); errors always go to standard
// error.
#pragma once

#include <cstdio>

// Writes text as given.
void console_write(const char* text);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reads one line into buffer (size bytes), its line feed removed; the rest of a line that
// does not fit is read and dropped. Returns the length of the whole line as typed (which is
// at least size when it did not fit), or -1 at the end of the input with nothing read.
int console_read_line(char* buffer, int size);
void console_flush();
// Writes text to the error stream (standard error), unbuffered.
void console_error(const char* text);

// Tests: the streams the console reads and writes (null: the standard ones).
void console_use(FILE* in, FILE* out);
void reset_console();
