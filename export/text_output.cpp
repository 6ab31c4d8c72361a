// The output of a text export: see text_output.h.
#include "export/text_output.h"

#include <cerrno>

#include "platform/dos_files.h"

// Collects bytes for one handle and ends the output through either commit() or abandon().
// own_file_ decides whether ending it closes and deletes anything, so standard output is merely
// let go. A failure stays in error_, which no later call resets to 0.
void TextOutput::open_standard() {
    handle_ = 1;
    own_file_ = false;
}

bool TextOutput::create(const char* path, bool replace) {
    path_ = path;
    part_ = path_ + OUTPUT_PART_SUFFIX;
    replace_ = replace;
    handle_ = dos_create_path_new(part_.c_str());
    if (handle_ < 0) {
        error_ = dos_last_error();
        return false;
    }
    own_file_ = true;
    return true;
}

void TextOutput::flush() {
    size_t done = 0;
    while (error_ == 0 && done < used_) {
        size_t piece = used_ - done;
        int wrote = dos_write(handle_, buffer_.data() + done, static_cast<int>(piece));
        if (wrote <= 0) {
            // A write that takes no bytes counts as a full disk; trying it again could loop
            // forever.
            error_ = wrote < 0 && dos_last_error() != 0 ? dos_last_error() : ENOSPC;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    // Emptied after a failure too, so room() still hands out space inside buffer_ and callers can
    // go on putting and look at error() later.
    used_ = 0;
}

bool TextOutput::commit() {
    if (handle_ < 0) {
        return error_ == 0;
    }
    flush();
    if (!own_file_) {
        handle_ = -1;
        return error_ == 0;
    }
    if (dos_close(handle_) != 0 && error_ == 0) {
        error_ = dos_last_error();
    }
    handle_ = -1;
    if (error_ == 0 && dos_name_path(part_.c_str(), path_.c_str(), replace_) != 0) {
        error_ = dos_last_error();
    }
    // Given its name, or failed: the temporary name goes either way.
    dos_delete_path(part_.c_str());
    own_file_ = false;
    return error_ == 0;
}

void TextOutput::abandon() {
    if (own_file_) {
        dos_close(handle_);
        dos_delete_path(part_.c_str());
    }
    own_file_ = false;
    handle_ = -1;
    used_ = 0;
}
