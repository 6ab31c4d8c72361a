// PLACEHOLDER: the DOS command, screen printing and notes are built separately; this file
// only keeps the reader linkable until then.
#include "input/dos_command.h"

int fast_write = 0;

void run_dos_command() {}
void refresh_database_files() {}
void print_screen() {}
void show_note(const char*) {}
void end_note() {}
void close_note() {}

void reset_dos_command() {
    fast_write = 0;
}
