// The fuzz targets' scratch directory and clean machine: see scratch.h.
#include "fuzz/support/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cancel.h"
#include "platform/dos_files.h"
#include "platform/headless.h"
#include "platform/pc.h"

namespace {

// An empty path means that no directory exists yet. The file helpers get the path through
// fuzz_dir, so whichever is called first makes the directory and registers its removal at exit.
// They write and delete files by Unix path, while fuzz_dos_name spells the same place for the code
// under test.
char scratch_path[FUZZ_NAME_MAX] = "";

void unix_name(const char* file, char* out, size_t size) {
    std::snprintf(out, size, "%s/%s", fuzz_dir(), file);
}

void remove_scratch() {
    // Without this check fuzz_clear_dir would call fuzz_dir, which would make a new directory only
    // to have it removed.
    if (scratch_path[0] == '\0') {
        return;
    }
    fuzz_clear_dir();
    rmdir(scratch_path);
    scratch_path[0] = '\0';
}

}  // namespace

const char* fuzz_dir() {
    if (scratch_path[0] == '\0') {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(scratch_path, sizeof scratch_path, "%s/tbx-fuzz-XXXXXX",
                      tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
        if (mkdtemp(scratch_path) == nullptr) {
            std::perror("tbx fuzz: mkdtemp");
            std::abort();
        }
        std::atexit(remove_scratch);
    }
    return scratch_path;
}

void fuzz_dos_name(const char* file, char* out, int size) {
    int n = std::snprintf(out, static_cast<size_t>(size), "C:%s\\%s", fuzz_dir(), file);
    // A result of size or more means the name was cut, and a cut name would point to another file.
    // In full, "CUR" under /tmp/tbx-fuzz-ab12cd becomes C:\tmp\tbx-fuzz-ab12cd\CUR.
    if (n < 0 || n >= size) {
        std::abort();
    }
    for (char* p = out; *p != '\0'; ++p) {
        if (*p == '/') {
            *p = '\\';
        }
    }
}

void fuzz_write_file(const char* file, const uint8_t* data, size_t size) {
    char path[FUZZ_NAME_MAX];
    unix_name(file, path, sizeof path);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("tbx fuzz: open");
        std::abort();
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; with size
    // 0 the file is left empty.
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror("tbx fuzz: write");
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void fuzz_remove_file(const char* file) {
    char path[FUZZ_NAME_MAX];
    unix_name(file, path, sizeof path);
    unlink(path);
}

void fuzz_clear_dir() {
    DIR* dir = opendir(fuzz_dir());
    if (dir == nullptr) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            fuzz_remove_file(entry->d_name);
        }
    }
    closedir(dir);
}

void fuzz_reset_platform() {
    reset_dos_files();
    // A fixed clock, so that an input does the same every time it runs.
    static const DosDateTime fixed{1989, 6, 30, 5, 12, 0, 0, 0};
    dos_fix_date_time(&fixed);
    use_virtual_clock(true);
    reset_pc();
    clear_cancel_request();
    start_headless_from_text("");
}

// Nothing is copied: both parts point into data and are valid only as long as it is. With "--" as
// separator, "ab--cd" gives at = 2, the head "ab" and a tail of 6 - 2 - 2 = 2 bytes, "cd".
void fuzz_split(const uint8_t* data, size_t size, const char* separator, FuzzPart& head,
                FuzzPart& tail) {
    size_t n = std::strlen(separator);
    const void* found = n <= size ? memmem(data, size, separator, n) : nullptr;
    if (found == nullptr) {
        head = {data, size};
        tail = {data + size, 0};
        return;
    }
    size_t at = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
    head = {data, at};
    tail = {data + at + n, size - at - n};
}
