// The application's memory helpers and work_buffer; see memory.h.
//
// Blocks come straight from the C heap: the library's own windows go through far_realloc,
// whose exhaustion box differs from the application's notice.
#include "input/memory.h"

#include <cstdlib>
#include <cstring>

#include "input/dialogs.h"
#include "input/keys.h"

char* work_buffer = nullptr;
int work_buffer_size = 0;

namespace {
bool refuse_blocks = false;  // tests: every renew_block fails
}

char* renew_block(void* old, std::size_t size) {
    release_block(old);
    char* block = refuse_blocks ? nullptr : static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (block == nullptr) {
        report_no_memory();
        return nullptr;
    }
    block[0] = '\0';
    cancel_flag = 0;
    return block;
}

char* release_block(void* block) {
    std::free(block);
    return nullptr;
}

int renew_work_buffer(int size) {
    work_buffer = renew_block(work_buffer, static_cast<std::size_t>(size < 1 ? 1 : size));
    work_buffer_size = work_buffer == nullptr ? 0 : size;
    return work_buffer == nullptr ? -1 : 0;
}

void pad_to_width(char* text, int width) {
    if (width < 0) {
        width = 0;
    }
    int n = static_cast<int>(strnlen(text, static_cast<std::size_t>(width)));
    std::memset(text + n, ' ', static_cast<std::size_t>(width - n));
    text[width] = '\0';
}

void fill_blank(char* buffer, int n) {
    if (n < 0) {
        n = 0;
    }
    std::memset(buffer, ' ', static_cast<std::size_t>(n));
    buffer[n] = '\0';
}

void copy_counted(char* destination, const char* source, int n) {
    if (n < 0) {
        n = 0;
    }
    std::memmove(destination, source, static_cast<std::size_t>(n));
    destination[n] = '\0';
}

void refuse_block_allocations(bool on) {
    refuse_blocks = on;
}

void reset_memory() {
    work_buffer = release_block(work_buffer);
    work_buffer_size = 0;
    refuse_blocks = false;
}
