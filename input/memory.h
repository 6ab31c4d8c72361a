// The application's memory helpers and its shared scratch buffer.
//
// renew_block / release_block are how the application (not the library's windows, which
// use far_realloc) gets its buffers: a shortage is reported to the user with the notice
// "Not enough RAM for|this operation" and recorded in cancel_flag, so callers only test
// for null. Blocks are owned by their callers; nothing is freed implicitly.
#pragma once

#include <cstddef>

constexpr int WORK_BUFFER_START_SIZE = 4001;  // work_buffer before a database is open

// Frees old (when not null) and allocates size bytes. Success: the first byte is 0 and
// cancel_flag is cleared. Failure: the shortage notice, cancel_flag set, null.
char* renew_block(void* old, std::size_t size);
// Frees block when not null; returns null so callers can write p = release_block(p).
char* release_block(void* block);

// The shared scratch text (file names, messages, number formatting) and its size in bytes.
extern char* work_buffer;
extern int work_buffer_size;
// (Re)allocates work_buffer with size bytes, empty. Returns 0, or -1 after the shortage
// notice (work_buffer is then null and work_buffer_size 0).
int renew_work_buffer(int size);

// Pads text with blanks to width characters and ends it there; a longer text is cut. The
// buffer must hold width + 1 bytes.
void pad_to_width(char* text, int width);
// Writes n blanks and a terminator (n + 1 bytes).
void fill_blank(char* buffer, int n);
// Copies exactly n characters of source and a terminator (n + 1 bytes); source must hold
// at least n characters.
void copy_counted(char* destination, const char* source, int n);

// Tests: while on, every renew_block fails as if memory were exhausted.
void refuse_block_allocations(bool on);

// Frees work_buffer and puts the module back to its load-time state.
void reset_memory();
