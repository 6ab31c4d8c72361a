// The terminal key decoder: any bytes as terminal input. The first byte picks the erase
// byte and UTF-8; the rest is decoded twice, once handed over whole and once a byte at a
// time, as a terminal may split its writes anywhere. Both must give the same keys, and
// every key must make a bounded list of keyboard events.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/terminal_keys.h"

namespace {

constexpr int MAX_KEYS = 4096;

struct Decoded {
    KeyPress keys[MAX_KEYS];
    int count;
};

Decoded whole;
Decoded split;

void take(KeyDecoder& decoder, bool timed_out, Decoded& out) {
    KeyPress key{};
    while (next_key(decoder, timed_out, key)) {
        KeyEvent events[MAX_KEY_EVENTS + 4];
        int n = key_press_events(key, events);
        if (n < 0 || n > MAX_KEY_EVENTS) {
            std::abort();
        }
        if (out.count < MAX_KEYS) {
            out.keys[out.count] = key;
        }
        ++out.count;
    }
    if (decoder.count < 0 || decoder.count > MAX_KEY_BYTES) {
        std::abort();
    }
}

// Feeds bytes in pieces of at most chunk bytes, taking keys after each piece.
void decode(const uint8_t* data, int size, int chunk, uint8_t flags, Decoded& out) {
    KeyDecoder decoder;
    reset_key_decoder(decoder, flags & 1 ? 0x08 : 0x7F, (flags & 2) != 0);
    out.count = 0;
    int at = 0;
    while (at < size) {
        int piece = size - at < chunk ? size - at : chunk;
        int taken = add_key_bytes(decoder, data + at, piece);
        if (taken < 0 || taken > piece) {
            std::abort();
        }
        at += taken;
        take(decoder, false, out);
        if (taken == 0) {
            // Full of an unfinished sequence: only the escape delay can end it.
            take(decoder, true, out);
        }
    }
    take(decoder, true, out);
    if (decoder.count != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 16384) {
        return -1;
    }
    const uint8_t flags = data[0];
    const int n = static_cast<int>(size - 1);
    decode(data + 1, n, MAX_KEY_BYTES, flags, whole);
    decode(data + 1, n, 1, flags, split);
    if (whole.count != split.count) {
        std::abort();
    }
    for (int i = 0; i < whole.count && i < MAX_KEYS; ++i) {
        const KeyPress& a = whole.keys[i];
        const KeyPress& b = split.keys[i];
        if (a.scan != b.scan || a.word != b.word || a.shift != b.shift) {
            std::abort();
        }
    }

    char env[16];
    size_t len = size - 1 < sizeof env - 1 ? size - 1 : sizeof env - 1;
    std::memcpy(env, data + 1, len);
    env[len] = '\0';
    int delay = escape_delay_ms(env, (flags & 4) != 0);
    if (delay < 0) {
        std::abort();
    }
    return 0;
}
