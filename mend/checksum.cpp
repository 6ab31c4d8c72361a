// The journal's checksum: see checksum.h.
#include "mend/checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace {

constexpr uint32_t POLYNOMIAL = 0x82F63B78u;  // Castagnoli, reflected

// table[k][b]: the sum of byte b followed by k zero bytes, for eight bytes at a time.
constexpr std::array<std::array<uint32_t, 256>, 8> make_tables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int i = 0; i < 8; ++i) {
            c = (c & 1) != 0 ? (c >> 1) ^ POLYNOMIAL : c >> 1;
        }
        t[0][b] = c;
    }
    for (int k = 1; k < 8; ++k) {
        for (uint32_t b = 0; b < 256; ++b) {
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
        }
    }
    return t;
}

constexpr auto TABLES = make_tables();

uint32_t portable(uint32_t c, const unsigned char* p, size_t n) {
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= c;  // little-endian words, as the processors this is built for hold them
        c = TABLES[7][low & 0xFF] ^ TABLES[6][(low >> 8) & 0xFF] ^ TABLES[5][(low >> 16) & 0xFF] ^
            TABLES[4][low >> 24] ^ TABLES[3][high & 0xFF] ^ TABLES[2][(high >> 8) & 0xFF] ^
            TABLES[1][(high >> 16) & 0xFF] ^ TABLES[0][high >> 24];
    }
    for (; n > 0; --n, ++p) {
        c = (c >> 8) ^ TABLES[0][(c ^ *p) & 0xFF];
    }
    return c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t instruction(uint32_t c, const unsigned char* p,
                                                       size_t n) {
    uint64_t wide = c;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        wide = _mm_crc32_u64(wide, word);
    }
    auto narrow = static_cast<uint32_t>(wide);
    for (; n > 0; --n, ++p) {
        narrow = _mm_crc32_u8(narrow, *p);
    }
    return narrow;
}

using Kernel = uint32_t (*)(uint32_t, const unsigned char*, size_t);

// Picked once, at load time: the processor's features are known only then.
Kernel pick_kernel() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") ? instruction : portable;
}
const Kernel KERNEL = pick_kernel();
#else
constexpr auto KERNEL = portable;
#endif

}  // namespace

uint32_t crc32c(uint32_t crc, const void* bytes, size_t length) {
    return ~KERNEL(~crc, static_cast<const unsigned char*>(bytes), length);
}

uint32_t crc32c_portable(uint32_t crc, const void* bytes, size_t length) {
    return ~portable(~crc, static_cast<const unsigned char*>(bytes), length);
}
