// The code page of a database's text: each of the 256 bytes as the UTF-8 it stands for, built
// once through iconv from the code page's name, so that turning a value into UTF-8 is a table
// lookup per byte. Only single-byte code pages are taken: every byte is a character of its
// own. A byte the code page leaves undefined becomes U+FFFD, the replacement character.
//
// The writers build their own tables from this one (mapped_table), each entry already in the
// form their format writes it (escaped for JSON, quotes doubled for CSV).
#pragma once

#include <cstdint>
#include <string>

constexpr int MAPPED_BYTES = 7;  // the longest form of one byte a table holds ("\u001f")

// One byte as a table gives it: length bytes of text. An entry is 8 bytes, so a copy of the
// whole entry is one move and the next one overwrites what lies behind length.
struct MappedByte {
    char bytes[MAPPED_BYTES];
    uint8_t length;
};
static_assert(sizeof(MappedByte) == 8);

struct CodePage {
    char name[32];         // as the user gave it (for messages)
    MappedByte utf8[256];  // each byte as UTF-8
    bool ascii_same;       // bytes 32 to 126 stand for themselves
    int undefined;         // bytes the code page does not define (shown as U+FFFD)
};

constexpr const char* DEFAULT_CODE_PAGE = "CP437";

// Builds page for the code page iconv knows as name. Returns false with error set when iconv
// does not know it or it is not a single-byte code page.
bool open_code_page(const char* name, CodePage& page, std::string& error);

// Writes count bytes of text through table into out, which has room for
// count * MAPPED_BYTES + 1 bytes. Returns the bytes written.
inline size_t map_bytes(const MappedByte* table, const char* text, int count, char* out) {
    char* at = out;
    for (int i = 0; i < count; ++i) {
        const MappedByte& m = table[static_cast<unsigned char>(text[i])];
        __builtin_memcpy(at, &m, sizeof m);
        at += m.length;
    }
    return static_cast<size_t>(at - out);
}
