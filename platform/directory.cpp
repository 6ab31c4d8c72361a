// Directories: see directory.h.
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_files.h"

// The search permission test is what makes "can be entered" true: a directory that may be listed
// but not searched gives false.
bool dos_directory_exists(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    struct stat st;
    return dos_unix_path(dos_name, false, path, sizeof path) && stat(path, &st) == 0 &&
           S_ISDIR(st.st_mode) && access(path, X_OK) == 0;
}

namespace {

// Never gives LinkedDirectory: a link's own lstat data comes out as Other, so callers look through
// links first.
EntryKind kind_of(const struct stat& st) {
    return S_ISREG(st.st_mode)   ? EntryKind::File
           : S_ISDIR(st.st_mode) ? EntryKind::Directory
                                 : EntryKind::Other;
}

}  // namespace

int list_unix_directory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here a successful fdopendir owns fd, and closedir closes it; only the failure path
    // closes it by hand, after saving errno, which close may change.
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return error;
    }
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and a failed fstatat below leaves
        // errno set, so it is cleared each round.
        errno = 0;
        dirent* d = readdir(dir);
        if (d == nullptr) {
            error = errno;
            break;
        }
        std::string name = d->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st;
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone since it was listed
        }
        EntryKind kind = kind_of(st);
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            kind = fstatat(fd, d->d_name, &target, 0) != 0 ? EntryKind::Other
                   : S_ISDIR(target.st_mode)               ? EntryKind::LinkedDirectory
                                                           : kind_of(target);
        }
        // For a link, st still describes the link itself, so device is where the link lies, not
        // its target.
        entries.push_back({std::move(name), kind, static_cast<unsigned long long>(st.st_dev)});
    }
    closedir(dir);
    if (error != 0) {
        entries.clear();
        return error;
    }
    // Bytes compare unsigned, so "Z" (90) sorts before "a" (97).
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return 0;
}

// On failure kind and device stay unwritten.
int unix_path_kind(const std::string& path, EntryKind* kind, unsigned long long* device) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return errno;
    }
    *kind = kind_of(st);
    *device = static_cast<unsigned long long>(st.st_dev);
    return 0;
}
