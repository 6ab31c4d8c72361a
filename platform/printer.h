// The printer device (PRN). The environment variable TBX_PRINTER names where printed bytes
// go: a file path (bytes are appended, as paper accumulates), "-" for standard output, or
// "|command" to pipe them into a command run by /bin/sh. Unset or empty: "|lp" when lp is on
// PATH, otherwise the file PRN.TXT in the current directory. Bytes go out unchanged.
//
// States: closed -> printer_open() -> open -> printer_close() -> closed. A failure to open, to
// write or of the command is reported by a -1 result and printer_error_text().
#pragma once

// Opens the destination. Returns 0, or -1. Opening an open printer does nothing.
int printer_open();
// Writes all count bytes. Returns 0, or -1 (the printer stays open; close it).
int printer_write(const void* data, int count);
int printer_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the destination; for a command, waits for it. Returns 0, or -1 when the last bytes
// could not be delivered or the command failed (a status other than 0, or a signal).
int printer_close();
bool printer_is_open();
// The destination as chosen from TBX_PRINTER (for messages).
const char* printer_destination();
// What went wrong last ("" when nothing did).
const char* printer_error_text();

// Closes an open destination without reporting and forgets the last error.
void reset_printer();
