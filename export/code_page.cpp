// The code page table: see code_page.h.
#include "export/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// iconv's handle, closed when it goes out of scope.
class Converter {
  public:
    explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {}
    ~Converter() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The byte alone, converted into out; -1 with errno when iconv refuses it.
    int convert(unsigned char byte, char* out, size_t room) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        char in[1] = {static_cast<char>(byte)};
        char* in_at = in;
        size_t in_left = 1;
        char* out_at = out;
        size_t out_left = room;
        if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
            return -1;
        }
        // A stateful code page may owe a closing sequence.
        if (iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1)) {
            return -1;
        }
        return static_cast<int>(out_at - out);
    }

  private:
    iconv_t cd_;
};

}  // namespace

bool open_code_page(const char* name, CodePage& page, std::string& error) {
    page = {};
    std::snprintf(page.name, sizeof page.name, "%s", name);
    Converter converter(name);
    if (!converter.ok()) {
        error = std::string("unknown code page '") + name + "'";
        return false;
    }
    page.ascii_same = true;
    for (int b = 0; b < 256; ++b) {
        char out[16];
        int n = converter.convert(static_cast<unsigned char>(b), out, sizeof out);
        if (n < 0 && errno == EINVAL) {
            // The byte begins a character of several bytes.
            error = std::string("'") + name + "' is not a single-byte code page";
            return false;
        }
        if (n <= 0 || n > 4) {
            std::memcpy(out, REPLACEMENT, 3);
            n = 3;
            ++page.undefined;
        }
        std::memcpy(page.utf8[b].bytes, out, static_cast<size_t>(n));
        page.utf8[b].length = static_cast<uint8_t>(n);
        if (b >= 32 && b < 127 && (n != 1 || out[0] != static_cast<char>(b))) {
            page.ascii_same = false;
        }
    }
    return true;
}
