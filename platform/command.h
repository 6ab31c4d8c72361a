// The command interpreter: runs one command line as DOS ran it through COMMAND.COM.
//
// The interpreter is $COMSPEC when that names an executable, else "command.com" found along
// PATH, both called with "/c" and the line; else /bin/sh with "-c" and the line. The line is
// one argument, never re-parsed here. In the terminal the child gets the real terminal
// (cooked mode, normal screen) and the emulated screen is repainted afterwards.
#pragma once

// Runs the line and waits for it. Returns its exit status, or -1 with errno set when no
// interpreter could be started.
int run_command_line(const char* line);

// The interpreter run_command_line would start and its switch ("/c" or "-c"); path must hold
// 4096 bytes. Returns false when none is found.
bool find_command_interpreter(char* path, const char** switch_text);
