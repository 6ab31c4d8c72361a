// The library's far-memory allocator: every window buffer, the editor's text and the other
// large blocks of the library come from here. Running out of memory always shows the
// "Insufficient memory available." box (out_of_memory of message_box.h) and yields null;
// no state is unwound, the caller copes with the null block.
//
// Blocks carry their size so the module can keep the number of bytes in use. Tests set a
// limit on that number to make any allocation fail; with no limit only the system's own
// exhaustion fails.
#pragma once

#include <cstddef>

// Allocates (block null) or resizes block to size bytes, keeping its contents up to the
// smaller size; the block may move. On exhaustion shows the memory box and returns null; a
// block that could not be resized stays allocated and unchanged.
void* far_realloc(void* block, size_t size);
// Frees a block (null is fine).
void far_release(void* block);
// Frees the block if there is one and sets the pointer to null.
template <typename T>
void far_free(T*& block) {
    far_release(block);
    block = nullptr;
}
// Copies text with its terminator into *pointer, resized to fit. reset != 0 first forgets
// the old block without freeing it. 1 copied, 0 out of memory.
int far_strdup(char*& pointer, const char* text, int reset);

// Tests: the most bytes that may be in use at once (-1: no limit), and the bytes in use.
void set_far_memory_limit(long bytes);
long far_memory_in_use();

// Removes the limit. Blocks still allocated stay allocated and counted.
void reset_far_memory();
