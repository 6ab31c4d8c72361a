// Safe replacement of a file: see file_replace.h.
#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_files.h"

namespace {

// Makes the directory entry of a file just created, linked or renamed durable.
int sync_parent(const char* path) {
    char dir[PATH_MAX];
    std::snprintf(dir, sizeof dir, "%s", path);
    char* slash = std::strrchr(dir, '/');
    if (slash == nullptr) {
        return -1;
    }
    // For a file directly in the root, such as "/a", the cut falls after the slash and leaves "/";
    // for "/d/a" it falls on the slash and leaves "/d".
    slash[slash == dir ? 1 : 0] = '\0';
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // Syncing a file does not cover its name, which is data of the directory, so the directory is
    // synced through a descriptor of its own.
    int result = fsync(fd);
    close(fd);
    return result == 0 ? 0 : -1;
}

long own_backup_links(const char* real, const struct stat& st);

}  // namespace

bool plan_replacement(const char* dos_name, long needed, char* real_name, char* temp_name,
                      int size) {
    char path[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, false, path, sizeof path)) {
        return false;
    }
    char real[PATH_MAX];
    if (realpath(path, real) == nullptr) {
        return false;
    }
    // A second name that is one of the file's own numbered backups (a run stopped between
    // linking the backup and renaming the new file over the old left it) is no other user
    // of the file: the replacement leaves the backup holding the old file, as it should.
    struct stat st;
    if (stat(real, &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_nlink != 1 && static_cast<long>(st.st_nlink) - 1 != own_backup_links(real, st))) {
        return false;
    }
    char dir[PATH_MAX];
    std::snprintf(dir, sizeof dir, "%s", real);
    char* slash = std::strrchr(dir, '/');
    if (slash == nullptr) {
        return false;
    }
    slash[slash == dir ? 1 : 0] = '\0';
    struct statvfs fs;
    if (statvfs(dir, &fs) != 0 || static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize <
                                      static_cast<unsigned long long>(needed)) {
        return false;
    }
    char temp[PATH_MAX + sizeof REPLACEMENT_SUFFIX];
    std::snprintf(temp, sizeof temp, "%s%s", real, REPLACEMENT_SUFFIX);
    // Drive C: is the Unix root, so these name the same files (or none can be given).
    return dos_name_of_path(real, false, real_name, size) == 0 &&
           dos_name_of_path(temp, false, temp_name, size) == 0;
}

bool real_file_name(const char* dos_name, char* real_name, int size) {
    char path[MAX_UNIX_PATH];
    char real[PATH_MAX];
    return dos_unix_path(dos_name, false, path, sizeof path) && realpath(path, real) != nullptr &&
           dos_name_of_path(real, false, real_name, size) == 0;
}

int create_replacement(const char* real_name, const char* temp_name) {
    int handle = dos_create_new(temp_name);
    if (handle < 0) {
        return -1;
    }
    // Until this succeeds the new file lacks the original's mode, so a failure removes it and the
    // caller finds nothing to clean up.
    if (dos_copy_mode(handle, real_name) != 0) {
        dos_close(handle);
        dos_delete(temp_name);
        return -1;
    }
    return handle;
}

int sync_directory(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    return dos_unix_path(dos_name, false, path, sizeof path) ? sync_parent(path) : -1;
}

namespace {

// The device and inode of the directory that holds the named entry.
bool directory_of(const char* dos_name, struct stat& st) {
    char path[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, false, path, sizeof path)) {
        return false;
    }
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return false;
    }
    slash[slash == path ? 1 : 0] = '\0';
    // The directory is examined, not the entry in it, so two spellings of one directory compare
    // equal in same_directory().
    return stat(path, &st) == 0;
}

}  // namespace

bool same_directory(const char* dos_name, const char* other_name) {
    struct stat a;
    struct stat b;
    // Inode numbers are unique only within one device, so both must match.
    return directory_of(dos_name, a) && directory_of(other_name, b) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

namespace {

// The number N of a name "<base>.~N~", or 0 when the name is not a backup of base. Names
// match without regard to case, as every DOS name does: a backup spelt otherwise still holds
// its number, which the DOS name of a new one could not take.
long backup_number(const char* name, const char* base) {
    size_t length = std::strlen(base);
    if (strncasecmp(name, base, length) != 0 || std::strncmp(name + length, ".~", 2) != 0) {
        return 0;
    }
    char* end = nullptr;
    long n = std::strtol(name + length + 2, &end, 10);
    return n > 0 && end != name + length + 2 && std::strcmp(end, "~") == 0 ? n : 0;
}

// True when name is a backup of base being copied ("<base>.~N~" + PART_SUFFIX).
bool is_backup_part(const char* name, const char* base) {
    size_t length = std::strlen(name);
    size_t suffix = sizeof PART_SUFFIX - 1;
    if (length <= suffix || std::strcmp(name + length - suffix, PART_SUFFIX) != 0) {
        return false;
    }
    std::string backup(name, length - suffix);
    return backup_number(backup.c_str(), base) > 0;
}

// How many names of the file real (st its status) are its numbered backups beside it.
long own_backup_links(const char* real, const struct stat& st) {
    char dir[PATH_MAX];
    std::snprintf(dir, sizeof dir, "%s", real);
    char* slash = std::strrchr(dir, '/');
    if (slash == nullptr) {
        return 0;
    }
    const char* base = real + (slash - dir) + 1;
    slash[slash == dir ? 1 : 0] = '\0';
    DIR* listing = opendir(dir);
    if (listing == nullptr) {
        return 0;
    }
    long count = 0;
    while (struct dirent* e = readdir(listing)) {
        struct stat other;
        if (backup_number(e->d_name, base) > 0 &&
            fstatat(dirfd(listing), e->d_name, &other, AT_SYMLINK_NOFOLLOW) == 0 &&
            other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
            ++count;
        }
    }
    closedir(listing);
    return count;
}

// Writes all of count bytes. Returns 0, or -1.
int write_all(int fd, const char* bytes, ssize_t count) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (count > 0) {
        ssize_t done = write(fd, bytes, static_cast<size_t>(count));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // Zero progress counts as failure too; otherwise the loop could spin for ever.
        if (done <= 0) {
            return -1;
        }
        bytes += done;
        count -= done;
    }
    return 0;
}

// Copies everything from one descriptor to the other. Returns 0, or -1.
int copy_bytes(int from, int to) {
    // Static, so 64 KiB stay off the stack; two copies must not run at the same time.
    static char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? 0 : -1;
        }
        if (write_all(to, buffer, got) != 0) {
            return -1;
        }
    }
}

}  // namespace

bool next_backup_name(const char* dos_name, char* backup_name, int size) {
    char path[MAX_UNIX_PATH];
    char real[PATH_MAX];
    if (!dos_unix_path(dos_name, false, path, sizeof path) || realpath(path, real) == nullptr) {
        return false;
    }
    char* slash = std::strrchr(real, '/');
    if (slash == nullptr) {
        return false;
    }
    *slash = '\0';
    DIR* dir = opendir(real[0] != '\0' ? real : "/");
    if (dir == nullptr) {
        return false;
    }
    // A part of a copy that a stopped run left is no backup: it goes.
    long highest = 0;
    while (struct dirent* e = readdir(dir)) {
        long n = backup_number(e->d_name, slash + 1);
        highest = n > highest ? n : highest;
        if (is_backup_part(e->d_name, slash + 1)) {
            unlinkat(dirfd(dir), e->d_name, 0);
        }
    }
    closedir(dir);
    *slash = '/';
    char backup[PATH_MAX + 32];
    std::snprintf(backup, sizeof backup, "%s.~%ld~", real, highest + 1);
    return dos_name_of_path(backup, false, backup_name, size) == 0;
}

int link_backup(const char* real_name, const char* backup_name) {
    char real[MAX_UNIX_PATH];
    char backup[MAX_UNIX_PATH];
    // link fails when the backup name is already taken, so an earlier backup is not overwritten.
    if (!dos_unix_path(real_name, false, real, sizeof real) ||
        !dos_unix_path(backup_name, true, backup, sizeof backup) || link(real, backup) != 0) {
        return -1;
    }
    return sync_parent(backup);
}

int copy_backup(const char* dos_name, const char* backup_name) {
    return copy_file_from(dos_name, 0, backup_name);
}

namespace {

// The bytes of the file at path from offset on, into the new file part (created exclusively,
// never through a link; one a stopped run left there is removed first), with the original's
// permission bits and owner, on disk. Returns 0, or -1 with part removed.
int copy_to_part(const char* path, long offset, const char* part) {
    int from = open(path, O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return -1;
    }
    struct stat st;
    int to = -1;
    if (lseek(from, offset, SEEK_SET) == offset && fstat(from, &st) == 0) {
        unlink(part);
        to = open(part, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    int result = to >= 0 && copy_bytes(from, to) == 0 && fchmod(to, st.st_mode & 07777) == 0 &&
                         fsync(to) == 0
                     ? 0
                     : -1;
    close(from);
    if (to >= 0) {
        // Another user's file keeps its owner where the system allows it.
        if (fchown(to, st.st_uid, st.st_gid) != 0) {
            errno = 0;
        }
        if (close(to) != 0) {
            result = -1;
        }
        if (result != 0) {
            unlink(part);
        }
    }
    return result;
}

}  // namespace

// The copy is made whole under a name of its own and only then given the backup's name, so
// a run stopped at any moment never leaves a part of the file under a backup's name.
int copy_file_from(const char* dos_name, long offset, const char* backup_name) {
    char path[MAX_UNIX_PATH];
    char backup[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, false, path, sizeof path) ||
        !dos_unix_path(backup_name, true, backup, sizeof backup)) {
        return -1;
    }
    char part[MAX_UNIX_PATH + sizeof PART_SUFFIX];
    std::snprintf(part, sizeof part, "%s%s", backup, PART_SUFFIX);
    if (copy_to_part(path, offset, part) != 0) {
        return -1;
    }
    // A link, not a rename, so that a file that took the name meanwhile is never replaced.
    int result = link(part, backup) == 0 ? 0 : -1;
    unlink(part);
    return result == 0 ? sync_parent(backup) : -1;
}

namespace {

// True when the files open as a (from offset on) and b hold the same bytes.
bool same_bytes_from(int a, long offset, int b) {
    struct stat sa;
    struct stat sb;
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size - offset != sb.st_size) {
        return false;
    }
    static char left[1 << 16];
    static char right[1 << 16];
    for (long at = 0; at < sb.st_size;) {
        ssize_t got = pread(a, left, sizeof left, offset + at);
        if (got <= 0 || pread(b, right, static_cast<size_t>(got), at) != got ||
            std::memcmp(left, right, static_cast<size_t>(got)) != 0) {
            return false;
        }
        at += got;
    }
    return true;
}

}  // namespace

bool find_copy_from(const char* dos_name, long offset, const char* copy_name, char* found,
                    int size) {
    char path[MAX_UNIX_PATH];
    char base[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, false, path, sizeof path) ||
        !dos_unix_path(copy_name, true, base, sizeof base)) {
        return false;
    }
    int from = open(path, O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return false;
    }
    bool same = false;
    char candidate[MAX_UNIX_PATH + 32];
    for (long n = 0; !same && n < MAX_KEPT_COPIES; ++n) {
        int w = n == 0 ? std::snprintf(candidate, sizeof candidate, "%s", base)
                       : std::snprintf(candidate, sizeof candidate, "%s.~%ld~", base, n);
        // A part of a copy that a stopped run left is no copy: it goes.
        char part[sizeof candidate + sizeof PART_SUFFIX];
        std::snprintf(part, sizeof part, "%s%s", candidate, PART_SUFFIX);
        unlink(part);
        int fd = w > 0 ? open(candidate, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (fd < 0) {
            if (n > 0) {
                break;  // the numbers have no gaps a run would leave
            }
            continue;
        }
        same = same_bytes_from(from, offset, fd);
        close(fd);
    }
    close(from);
    return same && dos_name_of_path(candidate, false, found, size) == 0;
}
