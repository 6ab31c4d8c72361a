// The far-memory allocator; see far_memory.h for the model.
#include "screen/far_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "screen/message_box.h"

namespace {

// Each block starts with a header holding its size; callers see the bytes after it.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    size_t size;  // bytes the caller asked for
};

long memory_limit = -1;  // most bytes in use at once; -1 no limit
long memory_in_use = 0;  // bytes of all live blocks

BlockHeader* header_of(void* block) {
    return static_cast<BlockHeader*>(block) - 1;
}

bool within_limit(size_t old_size, size_t new_size) {
    if (memory_limit < 0) {
        return true;
    }
    long room = memory_limit - (memory_in_use - static_cast<long>(old_size));
    return room >= 0 && new_size <= static_cast<size_t>(room);
}

}  // namespace

void* far_realloc(void* block, size_t size) {
    size_t old_size = block != nullptr ? header_of(block)->size : 0;
    void* grown = nullptr;
    if (within_limit(old_size, size) && size <= SIZE_MAX - sizeof(BlockHeader)) {
        void* base = block != nullptr ? static_cast<void*>(header_of(block)) : nullptr;
        grown = std::realloc(base, sizeof(BlockHeader) + size);
    }
    if (grown == nullptr) {
        out_of_memory();
        return nullptr;
    }
    BlockHeader* header = static_cast<BlockHeader*>(grown);
    header->size = size;
    memory_in_use += static_cast<long>(size) - static_cast<long>(old_size);
    return header + 1;
}

void far_release(void* block) {
    if (block == nullptr) {
        return;
    }
    BlockHeader* header = header_of(block);
    memory_in_use -= static_cast<long>(header->size);
    std::free(header);
}

int far_strdup(char*& pointer, const char* text, int reset) {
    if (reset != 0) {
        pointer = nullptr;
    }
    size_t n = strlen(text) + 1;
    void* block = far_realloc(pointer, n);
    if (block == nullptr) {
        return 0;
    }
    pointer = static_cast<char*>(block);
    memcpy(pointer, text, n);
    return 1;
}

void set_far_memory_limit(long bytes) {
    memory_limit = bytes;
}

long far_memory_in_use() {
    return memory_in_use;
}

void reset_far_memory() {
    memory_limit = -1;
}
