/*
 * Feeds the byte sequences terminals send into the key decoder and compares the resulting key
 * presses: scan code, BIOS word and shift state. Bytes are added first and keys are then taken
 * until none is ready; a flag on the taking call says whether the escape delay has run out, which
 * settles input that could still grow. Two helpers do this feeding and turn the keys into text, so
 * that a whole sequence can be compared as one string. The last tests cover the keyboard events
 * made from a key press and the length of the delay.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"

namespace {

// Short names keep the table below readable. In the text made by describe(), Ctrl shows as 4 and
// Alt as 8, and combined modifiers are added together.
constexpr uint8_t CTRL = SHIFT_CTRL;
constexpr uint8_t ALT = SHIFT_ALT;
constexpr uint8_t SHIFT = SHIFT_LEFT;

struct Case {
    const char* terminal;  // where the bytes come from
    // A std::string and not a C string, because the Ctrl-@ case consists of a single NUL byte.
    std::string bytes;
    uint8_t scan;
    uint16_t word;
    uint8_t shift;
};

// Makes bytes readable in failure messages: visible ASCII stays as it is, and the rest, the space
// included, becomes \x and two digits. The loop variable is unsigned so that bytes above 127 are
// not sign-extended into longer numbers.
std::string hex(const std::string& s) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        snprintf(buf, sizeof buf, c >= 0x21 && c < 0x7F ? "%c" : "\\x%02x", c);
        out += buf;
    }
    return out;
}

// Keys decoded from bytes offered in chunks of `chunk` bytes (0: all at once); timed_out is
// passed once all bytes are in.
std::vector<KeyPress> decode(const std::string& bytes, size_t chunk, bool timed_out = false,
                             uint8_t erase = 0x7F) {
    KeyDecoder d;
    // The last argument selects UTF-8 input; the single-byte test further down passes false and
    // supplies a map instead.
    reset_key_decoder(d, erase, true);
    std::vector<KeyPress> keys;
    KeyPress k{};
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t n = chunk == 0 ? bytes.size() - pos : std::min(chunk, bytes.size() - pos);
        // The decoder may take fewer bytes than offered, so the position moves on by what it took.
        // Taking out the finished keys before the next offer makes room for the rest.
        int taken = add_key_bytes(d, reinterpret_cast<const uint8_t*>(bytes.data() + pos),
                                  static_cast<int>(n));
        pos += static_cast<size_t>(taken);
        // While bytes may still follow, the delay counts as not over, so an unfinished sequence
        // stays in the decoder.
        while (next_key(d, false, k))
            keys.push_back(k);
    }
    if (timed_out) {
        // Now nothing more will come: a lone ESC becomes the Esc key and incomplete sequences are
        // resolved or dropped.
        while (next_key(d, true, k))
            keys.push_back(k);
    }
    return keys;
}

// Writes each key as scan, word and shift in hex, so 'a' gives "[1E 1E61 0]" and no keys give an
// empty string.
std::string describe(const std::vector<KeyPress>& keys) {
    std::string out;
    char buf[40];
    for (const KeyPress& k : keys) {
        snprintf(buf, sizeof buf, "[%02X %04X %X]", k.scan, k.word, k.shift);
        out += buf;
    }
    return out;
}

// Each entry must give exactly one key. The word often has the scan code as its high byte, as in
// 0x1E61 for 'a', but not for all modified keys: Ctrl-Up has scan 0x48 and word 0x8D00. Some
// escapes stand in a literal of their own because a following digit would otherwise be read as
// part of the \x number.
const Case CASES[] = {
    // Plain bytes, as every terminal sends them.
    {"any", "a", 0x1E, 0x1E61, 0},
    {"any", "A", 0x1E, 0x1E41, SHIFT},
    {"any", "!", 0x02, 0x0221, SHIFT},
    {"any", " ", 0x39, 0x3920, 0},
    {"any", "\r", 0x1C, 0x1C0D, 0},
    {"any", "\t", 0x0F, 0x0F09, 0},
    {"any", "\x7f", 0x0E, 0x0E08, 0},
    {"any", "\x08", 0x23, 0x2308, CTRL},
    {"any", "\n", 0x1C, 0x1C0A, CTRL},
    {"any", "\x01", 0x1E, 0x1E01, CTRL},
    {"any", "\x03", 0x2E, 0x2E03, CTRL},
    {"any", "\x10", 0x19, 0x1910, CTRL},
    {"any", "\x13", 0x1F, 0x1F13, CTRL},
    {"any", std::string(1, '\0'), 0x03, 0x0300, CTRL},
    {"any", "\x1c", 0x2B, 0x2B1C, CTRL},
    {"any", "\x1d", 0x1B, 0x1B1D, CTRL},
    {"any", "\x1e", 0x07, 0x071E, CTRL},
    {"any", "\x1f", 0x0C, 0x0C1F, CTRL},
    {"utf-8", "\xc3\xa9", 0x00, 0x0082, 0},
    // ESC before a key: Alt.
    {"any", "\x1bx", 0x2D, 0x2D00, ALT},
    {"any", "\x1bH", 0x23, 0x2300, ALT | SHIFT},
    {"any",
     "\x1b"
     "1",
     0x02, 0x7800, ALT},
    {"any",
     "\x1b"
     "0",
     0x0B, 0x8100, ALT},
    {"any", "\x1b-", 0x0C, 0x8200, ALT},
    {"any", "\x1b=", 0x0D, 0x8300, ALT},
    {"any", "\x1b\x7f", 0x0E, 0x0E00, ALT},
    // xterm (and tmux, which speaks the same).
    {"xterm", "\x1b[A", 0x48, 0x4800, 0},
    {"xterm", "\x1b[H", 0x47, 0x4700, 0},
    {"xterm", "\x1b[F", 0x4F, 0x4F00, 0},
    {"xterm", "\x1b[1;5A", 0x48, 0x8D00, CTRL},
    {"xterm", "\x1b[1;5B", 0x50, 0x9100, CTRL},
    {"xterm", "\x1b[1;5C", 0x4D, 0x7400, CTRL},
    {"xterm", "\x1b[1;5D", 0x4B, 0x7300, CTRL},
    {"older xterm", "\x1b[5C", 0x4D, 0x7400, CTRL},
    {"older xterm", "\x1b[5D", 0x4B, 0x7300, CTRL},
    {"older xterm", "\x1b[2A", 0x48, 0x4800, SHIFT},
    {"xterm", "\x1b[1;5H", 0x47, 0x7700, CTRL},
    {"xterm", "\x1b[1;5F", 0x4F, 0x7500, CTRL},
    {"xterm", "\x1b[5;5~", 0x49, 0x8400, CTRL},
    {"xterm", "\x1b[6;5~", 0x51, 0x7600, CTRL},
    {"xterm", "\x1b[2;5~", 0x52, 0x9200, CTRL},
    {"xterm", "\x1b[3~", 0x53, 0x5300, 0},
    {"xterm", "\x1b[1;2A", 0x48, 0x4800, SHIFT},
    {"xterm", "\x1b[1;3A", 0x48, 0x9800, ALT},
    {"xterm", "\x1bOP", 0x3B, 0x3B00, 0},
    {"xterm", "\x1bOS", 0x3E, 0x3E00, 0},
    {"xterm", "\x1b[15~", 0x3F, 0x3F00, 0},
    {"xterm", "\x1b[21~", 0x44, 0x4400, 0},
    {"xterm", "\x1b[1;2P", 0x3B, 0x5400, SHIFT},
    {"xterm", "\x1b[1;3P", 0x3B, 0x6800, ALT},
    {"xterm", "\x1b[21;3~", 0x44, 0x7100, ALT},
    {"xterm", "\x1b[1;5P", 0x3B, 0x6800, ALT},  // Ctrl-F1 stands for Alt-F1
    {"xterm", "\x1b[Z", 0x0F, 0x0F00, SHIFT},
    {"xterm", "\x1bOj", 0x37, 0x372A, 0},
    {"xterm", "\x1bOk", 0x4E, 0x4E2B, 0},
    {"xterm", "\x1bOm", 0x4A, 0x4A2D, 0},
    {"xterm", "\x1bOM", 0x1C, 0xE00D, 0},
    {"xterm", "\x1b[27;5;13~", 0x1C, 0x1C0A, CTRL},
    {"xterm", "\x1b[27;5;109~", 0x32, 0x320D, CTRL},
    {"xterm", "\x1b[27;5;91~", 0x1A, 0x1A1B, CTRL},
    {"xterm", "\x1b[27;6;99~", 0x2E, 0x2E03, CTRL | SHIFT},
    {"xterm", "\x1b[27;3;49~", 0x02, 0x7800, ALT},
    {"xterm", "\x1b[13;5u", 0x1C, 0x1C0A, CTRL},
    {"xterm", "\x1b[32;5u", 0x39, 0x3920, CTRL},
    // ESC before a whole sequence: Alt with that key.
    {"rxvt", "\x1b\x1b[A", 0x48, 0x9800, ALT},
    {"xterm", "\x1b\x1bOP", 0x3B, 0x6800, ALT},
    {"rxvt", "\x1b\x1b[5~", 0x49, 0x9900, ALT},
    // tmux
    {"tmux", "\x1b[1~", 0x47, 0x4700, 0},
    {"tmux", "\x1b[4~", 0x4F, 0x4F00, 0},
    {"tmux", "\x1b[2~", 0x52, 0x5200, 0},
    // Linux console
    {"linux", "\x1b[[A", 0x3B, 0x3B00, 0},
    {"linux", "\x1b[[E", 0x3F, 0x3F00, 0},
    {"linux", "\x1b[G", 0x4C, 0x4C00, 0},
    {"linux", "\x1b[25~", 0x3D, 0x5600, SHIFT},
    {"linux", "\x1b[34~", 0x44, 0x5D00, SHIFT},
    // VT220
    {"vt220", "\x1b[17~", 0x40, 0x4000, 0},
    {"vt220", "\x1bOp", 0x52, 0x5230, 0},
    {"vt220", "\x1bOw", 0x47, 0x4737, 0},
    {"vt220", "\x1bOl", 0x4E, 0x4E2B, 0},
    {"vt220", "\x1bOn", 0x53, 0x532E, 0},
    // rxvt
    {"rxvt", "\x1b[7~", 0x47, 0x4700, 0},
    {"rxvt", "\x1b[8~", 0x4F, 0x4F00, 0},
    {"rxvt", "\x1b[11~", 0x3B, 0x3B00, 0},
    {"rxvt", "\x1bOa", 0x48, 0x8D00, CTRL},
    {"rxvt", "\x1bOb", 0x50, 0x9100, CTRL},
    {"rxvt", "\x1b[a", 0x48, 0x4800, SHIFT},
    {"rxvt", "\x1b[5^", 0x49, 0x8400, CTRL},
    {"rxvt", "\x1b[7^", 0x47, 0x7700, CTRL},
    {"rxvt", "\x1b[7$", 0x47, 0x4700, SHIFT},
    {"rxvt", "\x1b[2^", 0x52, 0x9200, CTRL},
};

TEST(DecodeKeys, RealTerminalSequencesWholeAndByteByByte) {
    for (const Case& c : CASES) {
        // Chunk 0 offers the sequence whole and chunk 1 a byte at a time. The second way shows
        // that no prefix is mistaken for a key, since that would give more than one.
        for (size_t chunk : {size_t{0}, size_t{1}}) {
            std::vector<KeyPress> keys = decode(c.bytes, chunk);
            // Fatal, because the checks below read keys[0].
            ASSERT_EQ(keys.size(), 1u) << c.terminal << " " << hex(c.bytes) << " chunk " << chunk
                                       << " got " << describe(keys);
            EXPECT_EQ(keys[0].scan, c.scan) << c.terminal << " " << hex(c.bytes);
            EXPECT_EQ(keys[0].word, c.word) << c.terminal << " " << hex(c.bytes);
            EXPECT_EQ(keys[0].shift, c.shift) << c.terminal << " " << hex(c.bytes);
        }
    }
}

TEST(DecodeKeys, LoneEscapeWaitsForTheDelay) {
    KeyDecoder d;
    reset_key_decoder(d);
    const uint8_t esc = 0x1B;
    add_key_bytes(d, &esc, 1);
    KeyPress k{};
    // An ESC may be the start of a sequence, so no key is given yet and the decoder reports that
    // it is waiting.
    EXPECT_FALSE(next_key(d, false, k));
    EXPECT_TRUE(key_decoder_waiting(d));
    // The same byte becomes the Esc key once the delay is said to be over, and nothing is left
    // waiting.
    ASSERT_TRUE(next_key(d, true, k));
    EXPECT_EQ(k.word, 0x011B);
    EXPECT_EQ(k.scan, 0x01);
    EXPECT_EQ(k.shift, 0);
    EXPECT_FALSE(key_decoder_waiting(d));
}

// Byte strings and the keys they give, when the escape delay ends them or when they are no key.
TEST(DecodeKeys, TimeoutsGarbageAndSequencesOfKeys) {
    struct Multi {
        std::string bytes;
        bool timed_out;
        const char* keys;
    };
    // Dropped input must not take the next key with it, which is why many cases end in an 'a' that
    // has to come through. In the Ctrl-C case the control byte ends the sequence and is still a
    // key itself. The hundred digits form one overlong sequence, skipped up to and including its
    // "~".
    const Multi cases[] = {
        {"\x1b", true, "[01 011B 0]"},
        {"\x1b\x1b", true, "[01 011B 0][01 011B 0]"},
        {"\x1b[", true, "[1A 1A00 8]"},         // Alt-[
        {"\x1b[1;", true, ""},                  // cut short: dropped
        {"\x1b[1;5Xa", false, "[1E 1E61 0]"},   // unknown final: dropped
        {"\x1b[200~a", false, "[1E 1E61 0]"},   // paste bracket: dropped
        {"\x1b[?1;2ca", false, "[1E 1E61 0]"},  // terminal report: dropped
        {"\x1b[1\x03", false, "[2E 2E03 4]"},   // broken off by Ctrl-C
        {"ab\x1b[Ac", false, "[1E 1E61 0][30 3062 0][48 4800 0][2E 2E63 0]"},
        {"\x1b[" + std::string(100, '1') + "~a", false, "[1E 1E61 0]"},
        {"\xff\x80"
         "a",
         false, "[1E 1E61 0]"},       // not UTF-8
        {"\xe2\x82", true, ""},       // cut short UTF-8
        {"\xe2\x82\xac", false, ""},  // no such CP437 character
    };
    for (const Multi& c : cases) {
        // Both ways of feeding must give the same keys, so the result may not depend on how reads
        // split the input.
        for (size_t chunk : {size_t{0}, size_t{1}}) {
            EXPECT_EQ(describe(decode(c.bytes, chunk, c.timed_out)), c.keys)
                << hex(c.bytes) << " chunk " << chunk;
        }
    }
}

// A terminal in a single-byte locale: bytes above 127 type the CP437 characters the locale's
// character set maps them to; the others, and Alt with them, are no key.
TEST(DecodeKeys, SingleByteCharsetGivesCodePage437Characters) {
    KeyDecoder d;
    reset_key_decoder(d, 0x7F, false);
    uint8_t map[128] = {};
    // Only 0xE9 is given a character; the other entries stay 0, meaning no key.
    map[0xE9 - 0x80] = 0x82;
    set_key_decoder_charset(d, map);
    // 0xE9 gives the word 0x0082 with scan 0, as no key of the keyboard has it. 0xA4 is unmapped,
    // and ESC with 0xE9 is dropped as a pair, so only the 'a' follows.
    const uint8_t bytes[] = {0xE9, 0xA4, 0x1B, 0xE9, 'a'};
    add_key_bytes(d, bytes, sizeof bytes);
    std::vector<KeyPress> keys;
    KeyPress k{};
    while (next_key(d, false, k))
        keys.push_back(k);
    EXPECT_EQ(describe(keys), "[00 0082 0][1E 1E61 0]");
}

// The answer to a status request is counted, never a key; other reports stay dropped.
TEST(DecodeKeys, StatusAnswersAreCountedAndAreNoKeys) {
    KeyDecoder d;
    reset_key_decoder(d);
    // Two answers of the form ESC [ 0 n stand around an 'a' and a report with 3, which is neither
    // counted nor turned into a key.
    const std::string bytes = "\x1b[0na\x1b[3n\x1b[0n";
    add_key_bytes(d, reinterpret_cast<const uint8_t*>(bytes.data()),
                  static_cast<int>(bytes.size()));
    std::vector<KeyPress> keys;
    KeyPress k{};
    while (next_key(d, false, k))
        keys.push_back(k);
    EXPECT_EQ(describe(keys), "[1E 1E61 0]");
    EXPECT_EQ(take_status_reports(d), 2);
    // Taking the count also clears it, so each answer is reported once.
    EXPECT_EQ(take_status_reports(d), 0);
}

TEST(DecodeKeys, EraseByteDecidesWhichByteIsBackspace) {
    // The other byte keeps a meaning of its own. With 0x08 as erase, 0x7F becomes Ctrl-Backspace
    // (word 0x0E7F); with 0x7F as erase, 0x08 is Ctrl-H (word 0x2308).
    EXPECT_EQ(describe(decode("\x08\x7f", 0, false, 0x08)), "[0E 0E08 0][0E 0E7F 4]");
    EXPECT_EQ(describe(decode("\x7f\x08", 0, false, 0x7F)), "[0E 0E08 0][23 2308 4]");
}

TEST(KeyPressEvents, ModifiersGoDownFirstAndUpLast) {
    KeyEvent events[MAX_KEY_EVENTS];
    const int n = key_press_events(KeyPress{0x2E, 0x2E03, SHIFT_CTRL}, events);
    ASSERT_EQ(n, 4);
    // Ctrl down, C down, C up, Ctrl up. A release is the scan code plus 0x80, so 0x2E ends as
    // 0xAE. Only the press of the key itself carries a BIOS word, and the shift state is clear
    // only once Ctrl is up.
    const KeyEvent expected[] = {
        {0x1D, 0, SHIFT_CTRL}, {0x2E, 0x2E03, SHIFT_CTRL}, {0xAE, 0, SHIFT_CTRL}, {0x9D, 0, 0}};
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(events[i].scan, expected[i].scan) << i;
        EXPECT_EQ(events[i].bios_word, expected[i].bios_word) << i;
        EXPECT_EQ(events[i].shift, expected[i].shift) << i;
    }
    // Without a modifier, just the press and the release remain.
    EXPECT_EQ(key_press_events(KeyPress{0x1E, 0x1E61, 0}, events), 2);
}

TEST(EscapeDelay, EnvironmentAndSsh) {
    // A number in the setting wins, even 0 and even over ssh. With no setting, an empty one or one
    // that is not a number, the default applies: 25 ms locally and 100 ms over ssh.
    EXPECT_EQ(escape_delay_ms(nullptr, false), 25);
    EXPECT_EQ(escape_delay_ms(nullptr, true), 100);
    EXPECT_EQ(escape_delay_ms("", true), 100);
    EXPECT_EQ(escape_delay_ms("10", true), 10);
    EXPECT_EQ(escape_delay_ms("0", false), 0);
    EXPECT_EQ(escape_delay_ms("fast", false), 25);
}

}  // namespace
