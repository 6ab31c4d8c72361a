// The output of a text export (CSV, JSON Lines): standard output, or a file named by its Unix
// path that appears whole or not at all. A file is written under a temporary name beside it
// (the name with PART_SUFFIX behind it) and given its own name only at commit, so a run that
// fails or is stopped leaves no half file under that name; an existing file is replaced only
// when the user allowed it, and otherwise the commit fails with EEXIST, also when one came
// since the run began.
//
// Bytes are collected in a buffer of OUTPUT_BUFFER_BYTES and written in pieces of that size.
// The first failure is kept (error()); after it nothing more is written.
#pragma once

#include <string>
#include <vector>

inline constexpr char OUTPUT_PART_SUFFIX[] = ".tbxexport-part";
constexpr size_t OUTPUT_BUFFER_BYTES = 1 << 20;

class TextOutput {
  public:
    TextOutput() = default;
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;
    ~TextOutput() { abandon(); }

    // Standard output.
    void open_standard();
    // A new version of the file path, replacing it at commit when replace. False (error()
    // set) when the temporary file cannot be made.
    bool create(const char* path, bool replace);

    // Room for n more bytes (n <= OUTPUT_BUFFER_BYTES), written with advance(n) or less.
    char* room(size_t n) {
        if (used_ + n > buffer_.size()) {
            flush();
        }
        return buffer_.data() + used_;
    }
    void advance(size_t n) { used_ += n; }
    void put(const char* text, size_t n) {
        char* at = room(n);
        __builtin_memcpy(at, text, n);
        advance(n);
    }
    void put(const std::string& text) { put(text.data(), text.size()); }

    // Writes what waits and gives the file its name. False (error() set) when that fails.
    bool commit();
    // Forgets the output: a temporary file goes.
    void abandon();
    // The errno of the first failure, or 0.
    int error() const { return error_; }

  private:
    void flush();

    std::vector<char> buffer_ = std::vector<char>(OUTPUT_BUFFER_BYTES);
    size_t used_ = 0;        // bytes waiting in buffer_
    int handle_ = -1;        // where they go, or -1
    bool own_file_ = false;  // handle_ is the temporary file
    bool replace_ = false;   // the commit may replace the file
    std::string path_;       // the file's name
    std::string part_;       // the temporary name
    int error_ = 0;
};
