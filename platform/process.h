// The process's own start: what both programs make sure of before they open any file.
//
// Unix gives a new file the lowest free descriptor, so a program started with a standard
// stream closed (">&-") would get its database file as descriptor 0, 1 or 2 and write its
// screens or messages into it. The profile may hold passwords, which a core file would keep
// in clear.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Returns false when one
// cannot be opened; the program must then stop before it opens anything.
bool open_standard_streams();
// Keeps the process from ever writing a core file (nor being read by a debugger of the same
// user). Returns false when the system refused.
bool forbid_core_dumps();
