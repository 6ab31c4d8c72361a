// DOS file services on a Unix file system: the handle table, the name mapping, text mode,
// directory search, and the system queries DOS answered.
//
// The handle table maps DOS handles (FIRST_FILE_HANDLE and up) to Unix descriptors; a slot is
// free when its fd is -1. Standard handles 0 to 2 map to the Unix descriptors of the same
// number. Every data operation on a file goes through file_gate(), the one place that talks
// to the Unix calls read, pread, write, lseek, ftruncate, rename and fsync.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/faults.h"

namespace {

constexpr uint8_t CTRL_Z = 26;

struct OpenFile {
    int fd = -1;              // Unix descriptor; -1 marks a free slot
    bool text = false;        // opened with DOS_TEXT: reads translate CR LF and stop at Ctrl-Z
    bool text_ended = false;  // a text read met Ctrl-Z; reads give 0 until the next seek
    long reserved = 0;        // bytes reserved by dos_reserve, which may lie behind the end
};

struct DosFilesState {
    OpenFile files[MAX_OPEN_FILES];  // slot i is handle FIRST_FILE_HANDLE + i
    int last_error = 0;              // errno of the last failure
    bool clock_fixed = false;        // tests: dos_date_time() returns fixed_time
    DosDateTime fixed_time{};        // the fixed clock
};

DosFilesState state;

int fail_with(int err) {
    state.last_error = err;
    errno = err;
    return -1;
}

int fail_errno() {
    return fail_with(errno != 0 ? errno : EIO);
}

// --- The file operation gate ------------------------------------------------------------------

enum class FileOp { Read, ReadAt, Write, WriteAt, Seek, SetLength, Rename, Sync, SyncData };

struct FileRequest {
    FileOp op;
    int fd = -1;
    void* data = nullptr;        // Read: destination; Write: source
    long count = 0;              // Read/Write: bytes; Seek: offset; SetLength: length
    int origin = SEEK_SET;       // Seek
    long offset = 0;             // ReadAt, WriteAt: position in the file
    const char* from = nullptr;  // Rename: Unix paths
    const char* to = nullptr;
};

FaultOp fault_kind(FileOp op) {
    switch (op) {
        case FileOp::Read:
        case FileOp::ReadAt:
            return FaultOp::Read;
        case FileOp::Write:
        case FileOp::WriteAt:
            return FaultOp::Write;
        case FileOp::Seek:
            return FaultOp::Seek;
        case FileOp::SetLength:
            return FaultOp::SetLength;
        case FileOp::Rename:
            return FaultOp::Rename;
        case FileOp::Sync:
        case FileOp::SyncData:
            return FaultOp::Sync;
    }
    return FaultOp::Read;
}

// The bytes a write or set-length would make the file longer by (a test's nearly full disk).
long growth_of(const FileRequest& r) {
    struct stat st;
    if (fstat(r.fd, &st) != 0) {
        return 0;
    }
    long end = r.count;  // SetLength
    if (r.op == FileOp::WriteAt) {
        end = r.offset + r.count;
    } else if (r.op == FileOp::Write) {
        bool append = (fcntl(r.fd, F_GETFL) & O_APPEND) != 0;
        end = (append ? st.st_size : ::lseek(r.fd, 0, SEEK_CUR)) + r.count;
    }
    return end > st.st_size ? end - st.st_size : 0;
}

// Runs one Unix file call and gives its result (-1 with errno on failure). Interrupted calls
// are repeated. Tests may make the call fail, or end the process, before it is made
// (platform/faults.h); the standard streams are left out of that.
long file_gate(const FileRequest& r) {
    if (r.op == FileOp::Rename || r.fd > 2) {
        if (int error = fault_check(fault_kind(r.op)); error != 0) {
            errno = error;
            return -1;
        }
        bool grows = r.op == FileOp::Write || r.op == FileOp::WriteAt || r.op == FileOp::SetLength;
        if (grows && disk_room_left() >= 0) {
            if (int error = fault_take_room(growth_of(r)); error != 0) {
                errno = error;
                return -1;
            }
        }
    }
    for (;;) {
        long result = -1;
        switch (r.op) {
            case FileOp::Read:
                result = ::read(r.fd, r.data, static_cast<size_t>(r.count));
                break;
            case FileOp::ReadAt:
                result = ::pread(r.fd, r.data, static_cast<size_t>(r.count), r.offset);
                break;
            case FileOp::Write:
                result = ::write(r.fd, r.data, static_cast<size_t>(r.count));
                break;
            case FileOp::WriteAt:
                result = ::pwrite(r.fd, r.data, static_cast<size_t>(r.count), r.offset);
                break;
            case FileOp::Seek:
                result = ::lseek(r.fd, r.count, r.origin);
                break;
            case FileOp::SetLength:
                result = ::ftruncate(r.fd, r.count);
                break;
            case FileOp::Rename:
                result = ::rename(r.from, r.to);
                break;
            case FileOp::Sync:
                result = ::fsync(r.fd);
                break;
            case FileOp::SyncData:
                result = ::fdatasync(r.fd);
                break;
        }
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

long gate_read(int fd, void* data, long count) {
    FileRequest r{FileOp::Read};
    r.fd = fd;
    r.data = data;
    r.count = count;
    return file_gate(r);
}

long gate_seek(int fd, long offset, int origin) {
    FileRequest r{FileOp::Seek};
    r.fd = fd;
    r.count = offset;
    r.origin = origin;
    return file_gate(r);
}

// --- Handles ----------------------------------------------------------------------------------

OpenFile* file_of(int handle) {
    int slot = handle - FIRST_FILE_HANDLE;
    if (slot < 0 || slot >= MAX_OPEN_FILES || state.files[slot].fd < 0) {
        return nullptr;
    }
    return &state.files[slot];
}

// The Unix descriptor of a handle (0 to 2 are the standard streams), or -1 with EBADF.
int fd_of(int handle) {
    if (handle >= 0 && handle <= 2) {
        return handle;
    }
    OpenFile* f = file_of(handle);
    if (f == nullptr) {
        errno = EBADF;
        return -1;
    }
    return f->fd;
}

int install_fd(int fd, bool text) {
    for (int i = 0; i < MAX_OPEN_FILES; ++i) {
        if (state.files[i].fd < 0) {
            state.files[i] = OpenFile{fd, text, false};
            return FIRST_FILE_HANDLE + i;
        }
    }
    ::close(fd);
    return fail_with(EMFILE);
}

// --- Names --------------------------------------------------------------------------------------

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool append_text(char* out, int size, const char* text) {
    size_t used = strlen(out);
    size_t add = strlen(text);
    if (used + add + 1 > static_cast<size_t>(size)) {
        return false;
    }
    memcpy(out + used, text, add + 1);
    return true;
}

bool has_upper(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (isupper(static_cast<unsigned char>(s[i]))) {
            return true;
        }
    }
    return false;
}

// Finds the entry of directory dir that matches name without regard to case; the smallest
// such name wins, so the choice does not depend on the directory's order.
bool find_entry_ignoring_case(const char* dir, const char* name, char* found, size_t size) {
    DIR* d = opendir(dir);
    if (d == nullptr) {
        return false;
    }
    bool any = false;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name) == 0 && strlen(e->d_name) < size &&
            (!any || strcmp(e->d_name, found) < 0)) {
            strcpy(found, e->d_name);
            any = true;
        }
    }
    closedir(d);
    return any;
}

// The spelling of a file about to be created: the base name as an existing file of the same
// base name spells it, the extension in lower case when that file's letters are lower case.
void creation_spelling(const char* dir, const char* name, char* out, size_t size) {
    snprintf(out, size, "%s", name);
    const char* dot = strrchr(name, '.');
    size_t base_len = dot != nullptr ? static_cast<size_t>(dot - name) : strlen(name);
    if (base_len == 0) {
        return;
    }
    DIR* d = opendir(dir);
    if (d == nullptr) {
        return;
    }
    char best[256] = "";
    while (struct dirent* e = readdir(d)) {
        const char* edot = strrchr(e->d_name, '.');
        size_t elen = edot != nullptr ? static_cast<size_t>(edot - e->d_name) : strlen(e->d_name);
        if (elen == base_len && strncasecmp(e->d_name, name, base_len) == 0 &&
            strlen(e->d_name) < sizeof best && (best[0] == '\0' || strcmp(e->d_name, best) < 0)) {
            strcpy(best, e->d_name);
        }
    }
    closedir(d);
    if (best[0] == '\0') {
        return;
    }
    const char* bdot = strrchr(best, '.');
    // The letters that decide the extension's case: the other file's extension, or its base
    // when it has none.
    bool lower =
        bdot != nullptr ? !has_upper(bdot + 1, strlen(bdot + 1)) : !has_upper(best, base_len);
    size_t n = 0;
    for (size_t i = 0; i < base_len && n + 1 < size; ++i) {
        out[n++] = best[i];
    }
    if (dot != nullptr) {
        for (const char* p = dot; *p != '\0' && n + 1 < size; ++p) {
            out[n++] = lower ? static_cast<char>(tolower(static_cast<unsigned char>(*p))) : *p;
        }
    }
    out[n] = '\0';
}

bool drive_root(char letter, char* out, int size) {
    if (letter == 'C') {
        return snprintf(out, size, "/") < size;
    }
    char var[] = "TBX_DRIVE_?";
    var[10] = letter;
    const char* dir = getenv(var);
    struct stat st;
    if (dir == nullptr || dir[0] == '\0' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    int n = snprintf(out, size, "%s", dir);
    if (n < 0 || n >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    // The root is kept without its trailing slashes ("/" stays "/").
    while (n > 1 && out[n - 1] == '/') {
        out[--n] = '\0';
    }
    return true;
}

}  // namespace

bool dos_unix_path(const char* dos_name, bool creating, char* unix_path, int size) {
    if (dos_name == nullptr || unix_path == nullptr || size < 2) {
        errno = EINVAL;
        return false;
    }
    const char* rest = dos_name;
    char letter = 0;
    if (isalpha(static_cast<unsigned char>(dos_name[0])) && dos_name[1] == ':') {
        letter = static_cast<char>(toupper(static_cast<unsigned char>(dos_name[0])));
        rest = dos_name + 2;
    }
    if (rest[0] == '\0' && letter == 0) {
        errno = ENOENT;
        return false;
    }
    char path[MAX_UNIX_PATH];
    if (is_separator(rest[0]) || (letter != 0 && letter != 'C')) {
        if (!drive_root(letter == 0 ? 'C' : letter, path, sizeof path)) {
            return false;
        }
    } else if (getcwd(path, sizeof path) == nullptr) {
        return false;
    }
    // Components are never taken above the drive's root (C: is the Unix root).
    size_t root_len = letter == 0 || letter == 'C' ? 1 : strlen(path);
    const char* p = rest;
    while (*p != '\0') {
        while (is_separator(*p)) {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && !is_separator(*p)) {
            ++p;
        }
        size_t len = static_cast<size_t>(p - start);
        if (len == 0) {
            break;
        }
        char comp[256];
        if (len >= sizeof comp) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(comp, start, len);
        comp[len] = '\0';
        if (strcmp(comp, ".") == 0) {
            continue;
        }
        size_t used = strlen(path);
        if (strcmp(comp, "..") == 0) {
            char* slash = strrchr(path, '/');
            if (used > root_len && slash != nullptr) {
                size_t cut = static_cast<size_t>(slash - path);
                path[cut < root_len ? root_len : (cut == 0 ? 1 : cut)] = '\0';
            }
            continue;
        }
        bool last = true;
        for (const char* q = p; *q != '\0'; ++q) {
            if (!is_separator(*q)) {
                last = false;
                break;
            }
        }
        char entry[256];
        char candidate[MAX_UNIX_PATH];
        struct stat st;
        snprintf(entry, sizeof entry, "%s", comp);
        int n = snprintf(candidate, sizeof candidate, "%s%s%s", path,
                         path[used - 1] == '/' ? "" : "/", comp);
        if (n < 0 || n >= static_cast<int>(sizeof candidate)) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (lstat(candidate, &st) != 0 &&
            !find_entry_ignoring_case(path, comp, entry, sizeof entry) && last && creating) {
            creation_spelling(path, comp, entry, sizeof entry);
        }
        if ((path[used - 1] != '/' && !append_text(path, sizeof path, "/")) ||
            !append_text(path, sizeof path, entry)) {
            errno = ENAMETOOLONG;
            return false;
        }
    }
    if (strlen(path) + 1 > static_cast<size_t>(size)) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(unix_path, path);
    return true;
}

int dos_open(const char* dos_name, int mode) {
    char path[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, false, path, sizeof path)) {
        return fail_errno();
    }
    return dos_open_path(path, mode);
}

namespace {

// Every file this layer opens or creates is a plain file: a pipe would hang the program (its
// open waits for a writer, a write for a reader) and a device gives endless or unstable
// bytes. The descriptor was opened with O_NONBLOCK, so that the open itself could not wait;
// that is cleared again for the plain file (and for a pipe where pipe is set: one opened for
// writing without waiting has a reader). Anything else is closed and fails with EISDIR, as
// dos_readable fails for it.
int keep_plain_file(int fd, bool pipe = false) {
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode) && !(pipe && S_ISFIFO(st.st_mode))) {
        err = EISDIR;
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::close(fd);
        return fail_with(err);
    }
    return fd;
}

}  // namespace

int dos_open_path(const char* path, int mode) {
    int access = mode & 3;
    int flags = access == DOS_WRITE_ONLY ? O_WRONLY : access == DOS_READ_WRITE ? O_RDWR : O_RDONLY;
    int fd = ::open(path,
                    flags | O_CLOEXEC | O_NONBLOCK | ((mode & DOS_OWN_FILE) != 0 ? O_NOFOLLOW : 0));
    if (fd < 0 || keep_plain_file(fd) < 0) {
        return fail_errno();
    }
    return install_fd(fd, (mode & DOS_TEXT) != 0);
}

namespace {

// dos_create through a symbolic link: the file is opened first and emptied only once it is
// known to belong to the link's owner (or the link to this process's user), so the file
// checked is the file emptied. A link to nothing creates nothing.
int create_through_link(const char* path, const struct stat& link) {
    int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || keep_plain_file(fd) < 0) {
        return fail_errno();
    }
    struct stat target;
    if (fstat(fd, &target) != 0 || (link.st_uid != geteuid() && target.st_uid != link.st_uid)) {
        ::close(fd);
        return fail_with(EACCES);
    }
    FileRequest r{FileOp::SetLength};
    r.fd = fd;
    if (file_gate(r) < 0) {
        int err = errno;
        ::close(fd);
        return fail_with(err);
    }
    return install_fd(fd, false);
}

}  // namespace

namespace {

// A test may make the creation of a new file fail (platform/faults.h), as a directory the
// user cannot write to does.
bool creation_refused() {
    if (int error = fault_check(FaultOp::Create); error != 0) {
        errno = error;
        return true;
    }
    return false;
}

}  // namespace

int dos_create(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, true, path, sizeof path)) {
        return fail_errno();
    }
    struct stat link;
    bool exists = lstat(path, &link) == 0;
    if (!exists && creation_refused()) {
        return fail_errno();
    }
    if (exists && S_ISLNK(link.st_mode)) {
        return create_through_link(path, link);
    }
    // O_NOFOLLOW: a link planted since the look above is refused, not followed.
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 || keep_plain_file(fd) < 0) {
        return fail_errno();
    }
    return install_fd(fd, false);
}

int dos_create_new(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, true, path, sizeof path) || creation_refused()) {
        return fail_errno();
    }
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return install_fd(fd, false);
        }
        // Something is there (a link is never followed by O_EXCL): remove it once, and
        // fail if it comes back.
        if (errno != EEXIST || attempt > 0 || ::unlink(path) != 0) {
            return fail_errno();
        }
    }
}

int dos_copy_mode(int handle, const char* dos_name) {
    char path[MAX_UNIX_PATH];
    struct stat st;
    OpenFile* f = file_of(handle);
    if (f == nullptr) {
        return fail_with(EBADF);
    }
    if (!dos_unix_path(dos_name, false, path, sizeof path) || stat(path, &st) != 0) {
        return fail_errno();
    }
    // The owner first: changing it may clear set-id bits that fchmod then restores.
    if (fchown(f->fd, st.st_uid, st.st_gid) != 0 || fchmod(f->fd, st.st_mode & 07777) != 0) {
        return fail_errno();
    }
    return 0;
}

namespace {

// An append descriptor kept (keep_plain_file), a pipe with it. A plain file is opened again
// through the descriptor itself, for reading too, where it may be read: the same file,
// whatever its name stands for by now.
int keep_append_file(int fd) {
    if (keep_plain_file(fd, true) < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return fd;
    }
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int both = ::open(self, O_RDWR | O_APPEND | O_CLOEXEC);
    struct stat again;
    if (both >= 0 && fstat(both, &again) == 0 && again.st_dev == st.st_dev &&
        again.st_ino == st.st_ino) {
        ::close(fd);
        return both;
    }
    if (both >= 0) {
        ::close(both);
    }
    return fd;
}

}  // namespace

int dos_open_append(const char* unix_path) {
    // O_NONBLOCK: a pipe that no process reads fails at once (ENXIO) instead of waiting.
    constexpr int FLAGS = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    struct stat link;
    int fd = -1;
    if (lstat(unix_path, &link) == 0 && S_ISLNK(link.st_mode)) {
        // Through a link: to an existing file only, and one of the link's owner unless the
        // link is this user's own, as dos_create follows links.
        fd = ::open(unix_path, FLAGS);
        struct stat target;
        if (fd >= 0 && (fstat(fd, &target) != 0 ||
                        (link.st_uid != geteuid() && target.st_uid != link.st_uid))) {
            ::close(fd);
            return fail_with(EACCES);
        }
    } else {
        // O_NOFOLLOW: a link planted since the look above is refused, not followed.
        fd = ::open(unix_path, FLAGS | O_CREAT | O_NOFOLLOW, 0666);
    }
    if (fd < 0 || (fd = keep_append_file(fd)) < 0) {
        return fail_errno();
    }
    return install_fd(fd, false);
}

namespace {

// Text mode: CR LF becomes LF; Ctrl-Z ends the file. The bytes are read into the caller's
// buffer and compacted there.
int read_text(OpenFile& f, char* out, int count) {
    int produced = 0;
    while (produced == 0 && !f.text_ended) {
        long got = gate_read(f.fd, out, count);
        if (got < 0) {
            return fail_errno();
        }
        if (got == 0) {
            break;
        }
        for (long i = 0; i < got; ++i) {
            char c = out[i];
            if (static_cast<uint8_t>(c) == CTRL_Z) {
                f.text_ended = true;
                break;
            }
            if (c == '\r') {
                if (i + 1 < got) {
                    if (out[i + 1] == '\n') {
                        continue;
                    }
                } else {
                    // The CR ends the chunk: look at the byte behind it.
                    char next;
                    long more = gate_read(f.fd, &next, 1);
                    if (more < 0) {
                        return fail_errno();
                    }
                    if (more == 1) {
                        if (next == '\n') {
                            c = '\n';
                        } else if (gate_seek(f.fd, -1, SEEK_CUR) < 0) {
                            return fail_errno();
                        }
                    }
                }
            }
            out[produced++] = c;
        }
    }
    return produced;
}

}  // namespace

int dos_read(int handle, void* buffer, int count) {
    int fd = fd_of(handle);
    if (fd < 0) {
        return fail_errno();
    }
    if (count < 0 || (buffer == nullptr && count > 0)) {
        return fail_with(EINVAL);
    }
    if (count == 0) {
        return 0;
    }
    OpenFile* f = file_of(handle);
    if (f != nullptr && f->text) {
        return read_text(*f, static_cast<char*>(buffer), count);
    }
    // A file gives fewer bytes than asked only at its end: a device that hands out less at a
    // time is asked again. A standard stream gives what it has.
    char* at = static_cast<char*>(buffer);
    int done = 0;
    do {
        long got = gate_read(fd, at + done, count - done);
        if (got < 0) {
            return fail_errno();
        }
        if (got == 0) {
            break;
        }
        done += static_cast<int>(got);
    } while (f != nullptr && done < count);
    return done;
}

int dos_read_at(int handle, void* buffer, int count, long offset) {
    OpenFile* f = file_of(handle);
    if (f == nullptr) {
        return fail_with(EBADF);
    }
    if (f->text || count < 0 || offset < 0 || (buffer == nullptr && count > 0)) {
        return fail_with(EINVAL);
    }
    // As dos_read: fewer bytes than asked only at the end of the file.
    char* at = static_cast<char*>(buffer);
    int done = 0;
    while (done < count) {
        FileRequest r{FileOp::ReadAt};
        r.fd = f->fd;
        r.data = at + done;
        r.count = count - done;
        r.offset = offset + done;
        long got = file_gate(r);
        if (got < 0) {
            return fail_errno();
        }
        if (got == 0) {
            break;
        }
        done += static_cast<int>(got);
    }
    return done;
}

int dos_write(int handle, const void* buffer, int count) {
    int fd = fd_of(handle);
    if (fd < 0) {
        return fail_errno();
    }
    if (count < 0 || (buffer == nullptr && count > 0)) {
        return fail_with(EINVAL);
    }
    const char* p = static_cast<const char*>(buffer);
    int done = 0;
    while (done < count) {
        FileRequest r{FileOp::Write};
        r.fd = fd;
        r.data = const_cast<char*>(p + done);
        r.count = count - done;
        long put = file_gate(r);
        if (put <= 0) {
            int err = put < 0 ? errno : ENOSPC;
            fail_with(err);
            // Part of the data went out: DOS reports the short count.
            return done > 0 ? done : -1;
        }
        done += static_cast<int>(put);
    }
    return done;
}

int dos_write_at(int handle, const void* buffer, int count, long offset) {
    OpenFile* f = file_of(handle);
    if (f == nullptr) {
        return fail_with(EBADF);
    }
    if (count < 0 || offset < 0 || (buffer == nullptr && count > 0)) {
        return fail_with(EINVAL);
    }
    const char* p = static_cast<const char*>(buffer);
    int done = 0;
    while (done < count) {
        FileRequest r{FileOp::WriteAt};
        r.fd = f->fd;
        r.data = const_cast<char*>(p + done);
        r.count = count - done;
        r.offset = offset + done;
        long put = file_gate(r);
        if (put <= 0) {
            fail_with(put < 0 ? errno : ENOSPC);
            return done > 0 ? done : -1;
        }
        done += static_cast<int>(put);
    }
    return done;
}

long dos_seek(int handle, long offset, int origin) {
    int fd = fd_of(handle);
    if (fd < 0) {
        return fail_errno();
    }
    int whence = origin == DOS_SEEK_CUR ? SEEK_CUR : origin == DOS_SEEK_END ? SEEK_END : SEEK_SET;
    if (origin < DOS_SEEK_SET || origin > DOS_SEEK_END) {
        return fail_with(EINVAL);
    }
    long pos = gate_seek(fd, offset, whence);
    if (pos < 0) {
        return fail_errno();
    }
    if (OpenFile* f = file_of(handle)) {
        f->text_ended = false;
    }
    return pos;
}

long dos_file_size(int handle) {
    int fd = fd_of(handle);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        return fail_errno();
    }
    return static_cast<long>(st.st_size);
}

int dos_set_length(int handle, long length) {
    int fd = fd_of(handle);
    if (fd < 0) {
        return fail_errno();
    }
    if (length < 0) {
        return fail_with(EINVAL);
    }
    FileRequest r{FileOp::SetLength};
    r.fd = fd;
    r.count = length;
    if (file_gate(r) < 0) {
        return fail_errno();
    }
    // Room reserved behind the new end is given back: a cut to the same length frees none.
    OpenFile* f = file_of(handle);
    if (f != nullptr && f->reserved > length) {
        if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, length,
                      f->reserved - length) != 0) {
            errno = 0;
        }
        f->reserved = 0;
    }
    return 0;
}

int dos_sync(int handle) {
    int fd = fd_of(handle);
    if (fd < 0) {
        return fail_errno();
    }
    FileRequest r{FileOp::Sync};
    r.fd = fd;
    return file_gate(r) < 0 ? fail_errno() : 0;
}

int dos_sync_data(int handle) {
    int fd = fd_of(handle);
    if (fd < 0) {
        return fail_errno();
    }
    FileRequest r{FileOp::SyncData};
    r.fd = fd;
    return file_gate(r) < 0 ? fail_errno() : 0;
}

void dos_reserve(int handle, long length) {
    OpenFile* f = file_of(handle);
    if (f == nullptr || length <= 0) {
        return;
    }
    if (fallocate(f->fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) {
        f->reserved = length;
    } else {
        errno = 0;  // advice: a file system without it allocates as the bytes come
    }
}

void dos_write_behind(int handle, long offset, long length) {
    int fd = fd_of(handle);
    if (fd > 2 && sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) != 0) {
        errno = 0;  // advice: a file system without it syncs everything at dos_sync
    }
}

void dos_forget_cached(int handle, long offset, long length) {
    int fd = fd_of(handle);
    if (fd > 2) {
        posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED);
    }
}

bool dos_is_device(int handle) {
    int fd = fd_of(handle);
    return fd >= 0 && isatty(fd) == 1;
}

int dos_close(int handle) {
    if (handle >= 0 && handle < FIRST_FILE_HANDLE) {
        return 0;
    }
    OpenFile* f = file_of(handle);
    if (f == nullptr) {
        return fail_with(EBADF);
    }
    int fd = f->fd;
    *f = OpenFile{};
    return ::close(fd) != 0 ? fail_errno() : 0;
}

int dos_close_behind(int handle) {
    int fd = fd_of(handle);
    if (handle < FIRST_FILE_HANDLE || fd < 0) {
        return dos_close(handle);
    }
    pid_t helper = fork();
    if (helper == 0) {
        // Everything else is closed before the process that frees the file is started, so no
        // lock, terminal or pipe of the program outlives it there.
        for (int other = 0; other < fd; ++other) {
            close(other);
        }
        close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
        if (fork() == 0) {
            close(fd);
        }
        _exit(0);
    }
    if (helper > 0) {
        while (waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return dos_close(handle);
}

int dos_delete(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, false, path, sizeof path)) {
        return fail_errno();
    }
    return ::unlink(path) != 0 ? fail_errno() : 0;
}

int dos_rename(const char* old_name, const char* new_name) {
    char from[MAX_UNIX_PATH];
    char to[MAX_UNIX_PATH];
    if (!dos_unix_path(old_name, false, from, sizeof from) ||
        !dos_unix_path(new_name, true, to, sizeof to)) {
        return fail_errno();
    }
    FileRequest r{FileOp::Rename};
    r.from = from;
    r.to = to;
    return file_gate(r) < 0 ? fail_errno() : 0;
}

int dos_create_path_new(const char* unix_path) {
    if (creation_refused()) {
        return fail_errno();
    }
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(unix_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return install_fd(fd, false);
        }
        if (errno != EEXIST || attempt > 0 || ::unlink(unix_path) != 0) {
            return fail_errno();
        }
    }
}

int dos_name_path(const char* from, const char* to, bool replace) {
    if (replace) {
        FileRequest r{FileOp::Rename};
        r.from = from;
        r.to = to;
        return file_gate(r) < 0 ? fail_errno() : 0;
    }
    return ::link(from, to) != 0 ? fail_errno() : 0;
}

int dos_delete_path(const char* unix_path) {
    return ::unlink(unix_path) != 0 ? fail_errno() : 0;
}

bool dos_path_exists(const char* unix_path) {
    struct stat st;
    return lstat(unix_path, &st) == 0;
}

int dos_lock(int handle, bool exclusive) {
    int fd = fd_of(handle);
    if (fd < 0) {
        return fail_errno();
    }
    int rc;
    do {
        rc = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc != 0 ? fail_errno() : 0;
}

int dos_lock_holder(int handle) {
    struct stat st;
    int fd = fd_of(handle);
    if (fd < 0 || fstat(fd, &st) != 0) {
        return 0;
    }
    FILE* locks = fopen("/proc/locks", "re");
    if (locks == nullptr) {
        return 0;
    }
    // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:10952836 0 EOF": kind, pid, device and inode.
    char line[256];
    int holder = 0;
    while (holder == 0 && fgets(line, sizeof line, locks) != nullptr) {
        char kind[16];
        int pid = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &major, &minor, &inode) ==
                5 &&
            strcmp(kind, "FLOCK") == 0 && pid > 0 && pid != getpid() &&
            inode == static_cast<unsigned long long>(st.st_ino) &&
            makedev(major, minor) == st.st_dev) {
            holder = pid;
        }
    }
    fclose(locks);
    return holder;
}

bool dos_same_file(int handle, const char* dos_name) {
    char path[MAX_UNIX_PATH];
    struct stat open_st;
    struct stat named_st;
    int fd = fd_of(handle);
    return fd >= 0 && dos_unix_path(dos_name, false, path, sizeof path) &&
           fstat(fd, &open_st) == 0 && stat(path, &named_st) == 0 &&
           open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

bool dos_file_identity(int handle, DosFileIdentity* identity) {
    int fd = fd_of(handle);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        fail_errno();
        return false;
    }
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

long dos_disk_free(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    struct statvfs fs;
    if (!dos_unix_path(dos_name, false, path, sizeof path) || statvfs(path, &fs) != 0) {
        fail_errno();
        return -1;
    }
    unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    long free =
        bytes > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<long>(bytes);
    long room = disk_room_left();
    return room >= 0 && room < free ? room : free;
}

namespace {

void fill_stamp(const struct stat& st, DosFileStamp* stamp) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    stamp->device = st.st_dev;
    stamp->inode = st.st_ino;
    stamp->size = st.st_size;
    stamp->modified = st.st_mtim.tv_sec;
    stamp->modified_ns = st.st_mtim.tv_nsec;
    stamp->recent = st.st_mtim.tv_sec + DOS_STAMP_SETTLED_SECONDS > now.tv_sec;
}

}  // namespace

int dos_file_stamp(const char* dos_name, DosFileStamp* stamp) {
    char path[MAX_UNIX_PATH];
    struct stat st;
    if (stamp == nullptr) {
        return fail_with(EINVAL);
    }
    if (!dos_unix_path(dos_name, false, path, sizeof path) || stat(path, &st) != 0) {
        return fail_errno();
    }
    fill_stamp(st, stamp);
    return 0;
}

int dos_handle_stamp(int handle, DosFileStamp* stamp) {
    struct stat st;
    int fd = fd_of(handle);
    if (stamp == nullptr || fd < 0 || fstat(fd, &st) != 0) {
        return fail_errno();
    }
    fill_stamp(st, stamp);
    return 0;
}

bool dos_same_stamp(const DosFileStamp& a, const DosFileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified && a.modified_ns == b.modified_ns;
}

bool dos_readable(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    struct stat st;
    if (!dos_unix_path(dos_name, false, path, sizeof path)) {
        fail_errno();
        return false;
    }
    if (stat(path, &st) != 0) {
        fail_errno();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        fail_with(EISDIR);
        return false;
    }
    if (access(path, R_OK) != 0) {
        fail_errno();
        return false;
    }
    return true;
}

// --- Directory search ---------------------------------------------------------------------------

namespace {

// Spreads an 8.3 name or pattern into the 11 places of a DOS directory entry: "*" fills the
// rest of its part with "?", missing places are blanks. Returns false when it does not fit 8.3.
bool spread_8_3(const char* name, bool pattern, char out[11]) {
    memset(out, ' ', 11);
    if (name[0] == '\0' || name[0] == '.') {
        return false;
    }
    int place = 0;
    int limit = 8;
    bool in_ext = false;
    for (const char* p = name; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '.') {
            if (in_ext || p[1] == '\0') {
                return false;
            }
            in_ext = true;
            place = 8;
            limit = 11;
            continue;
        }
        if (c <= ' ' || c >= 0x7F || strchr("\"+,/:;<=>[\\]|", c) != nullptr ||
            (!pattern && (c == '*' || c == '?'))) {
            return false;
        }
        if (c == '*') {
            while (place < limit) {
                out[place++] = '?';
            }
            continue;
        }
        if (place >= limit) {
            return false;
        }
        out[place++] = static_cast<char>(toupper(c));
    }
    return true;
}

bool matches_8_3(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) {
            return false;
        }
    }
    return true;
}

void upper_copy(const char* from, char* to, size_t size) {
    size_t i = 0;
    for (; from[i] != '\0' && i + 1 < size; ++i) {
        to[i] = static_cast<char>(toupper(static_cast<unsigned char>(from[i])));
    }
    to[i] = '\0';
}

// Finds the smallest matching entry whose upper-case name comes after `after`.
int find_after(DosFindData* found, const char* after) {
    char pattern[11];
    if (!spread_8_3(found->pattern, true, pattern)) {
        return fail_with(ENOENT);
    }
    DIR* d = opendir(found->directory);
    if (d == nullptr) {
        return fail_errno();
    }
    char best[DOS_NAME_SIZE] = "";
    struct stat best_st {};
    while (struct dirent* e = readdir(d)) {
        char spread[11];
        char upper[DOS_NAME_SIZE];
        if (strlen(e->d_name) > DOS_NAME_SIZE - 1 || !spread_8_3(e->d_name, false, spread) ||
            !matches_8_3(pattern, spread)) {
            continue;
        }
        upper_copy(e->d_name, upper, sizeof upper);
        if (strcmp(upper, after) <= 0 || (best[0] != '\0' && strcmp(upper, best) >= 0)) {
            continue;
        }
        char full[MAX_UNIX_PATH];
        struct stat st;
        int n = snprintf(full, sizeof full, "%s/%s", found->directory, e->d_name);
        if (n < 0 || n >= static_cast<int>(sizeof full) || stat(full, &st) != 0) {
            continue;
        }
        bool dir = S_ISDIR(st.st_mode);
        if ((dir && (found->search_attributes & DOS_ATTR_DIRECTORY) == 0) ||
            (!dir && !S_ISREG(st.st_mode))) {
            continue;
        }
        strcpy(best, upper);
        best_st = st;
    }
    closedir(d);
    if (best[0] == '\0') {
        return fail_with(ENOENT);
    }
    strcpy(found->name, best);
    bool dir = S_ISDIR(best_st.st_mode);
    found->attributes = dir ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
    if ((best_st.st_mode & S_IWUSR) == 0) {
        found->attributes |= DOS_ATTR_READ_ONLY;
    }
    found->size = dir ? 0
                      : (best_st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                                        : static_cast<uint32_t>(best_st.st_size));
    struct tm tmv;
    time_t mtime = best_st.st_mtime;
    localtime_r(&mtime, &tmv);
    int year = tmv.tm_year + 1900 < 1980 ? 0 : tmv.tm_year + 1900 - 1980;
    found->date = static_cast<uint16_t>((year & 0x7F) << 9 | (tmv.tm_mon + 1) << 5 | tmv.tm_mday);
    found->time = static_cast<uint16_t>(tmv.tm_hour << 11 | tmv.tm_min << 5 | tmv.tm_sec / 2);
    return 0;
}

}  // namespace

int dos_find_first(const char* pattern, uint8_t attributes, DosFindData* found) {
    if (pattern == nullptr || found == nullptr) {
        return fail_with(EINVAL);
    }
    // Split at the last separator (or behind the drive) into directory and name pattern.
    const char* name = pattern;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (is_separator(*p) || (p == pattern + 1 && *p == ':')) {
            name = p + 1;
        }
    }
    if (strlen(name) > DOS_NAME_SIZE - 1 || name[0] == '\0') {
        return fail_with(ENOENT);
    }
    char dir_name[MAX_DOS_PATH];
    size_t dir_len = static_cast<size_t>(name - pattern);
    if (dir_len + 2 > sizeof dir_name) {
        return fail_with(ENAMETOOLONG);
    }
    memcpy(dir_name, pattern, dir_len);
    dir_name[dir_len] = '\0';
    if (dir_len == 0 || (dir_len == 2 && dir_name[1] == ':')) {
        strcat(dir_name, ".");
    }
    if (!dos_unix_path(dir_name, false, found->directory, sizeof found->directory)) {
        return fail_errno();
    }
    upper_copy(name, found->pattern, sizeof found->pattern);
    found->search_attributes = attributes;
    found->name[0] = '\0';
    return find_after(found, "");
}

int dos_find_next(DosFindData* found) {
    if (found == nullptr || found->name[0] == '\0') {
        return fail_with(ENOENT);
    }
    char after[DOS_NAME_SIZE];
    strcpy(after, found->name);
    return find_after(found, after);
}

// --- Drive, directory, system -------------------------------------------------------------------

int dos_current_drive() {
    return 2;
}

bool dos_drive_exists(char letter) {
    char c = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
    if (c < 'A' || c > 'Z') {
        return false;
    }
    char root[MAX_UNIX_PATH];
    return drive_root(c, root, sizeof root);
}

namespace {

// Whether the upper-case form of component names exactly that entry of directory dir: no
// other entry is spelt so, and no other answers to it first without regard to case.
bool upper_names_itself(const char* dir, const char* component) {
    char upper[256];
    upper_copy(component, upper, sizeof upper);
    if (strcmp(upper, component) == 0) {
        return true;
    }
    char candidate[MAX_UNIX_PATH];
    struct stat st;
    int n = snprintf(candidate, sizeof candidate, "%s/%s", dir, upper);
    if (n < 0 || n >= static_cast<int>(sizeof candidate) || lstat(candidate, &st) == 0) {
        return false;
    }
    char found[256];
    return find_entry_ignoring_case(dir, upper, found, sizeof found) &&
           strcmp(found, component) == 0;
}

}  // namespace

int dos_name_of_path(const char* unix_path, bool upper, char* out, int size) {
    if (unix_path == nullptr || unix_path[0] != '/' || out == nullptr || size < 4) {
        return fail_with(EINVAL);
    }
    char dir[MAX_UNIX_PATH] = "";
    int used = snprintf(out, static_cast<size_t>(size), "C:");
    const char* p = unix_path;
    while (*p != '\0') {
        while (*p == '/') {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && *p != '/') {
            ++p;
        }
        size_t len = static_cast<size_t>(p - start);
        char component[256];
        if (len == 0) {
            break;
        }
        if (len >= sizeof component) {
            return fail_with(ENAMETOOLONG);
        }
        memcpy(component, start, len);
        component[len] = '\0';
        // A backslash would read as a separator; an upper-case form another entry answers
        // to would name that entry.
        if (strchr(component, '\\') != nullptr ||
            (upper && !upper_names_itself(dir[0] != '\0' ? dir : "/", component))) {
            return fail_with(EINVAL);
        }
        char shown[256];
        if (upper) {
            upper_copy(component, shown, sizeof shown);
        } else {
            memcpy(shown, component, len + 1);
        }
        int n = snprintf(out + used, static_cast<size_t>(size - used), "\\%s", shown);
        int d = snprintf(dir + strlen(dir), sizeof dir - strlen(dir), "/%s", component);
        if (n < 0 || n >= size - used || d < 0) {
            return fail_with(ERANGE);
        }
        used += n;
    }
    if (used == 2) {
        snprintf(out + used, static_cast<size_t>(size - used), "\\");
    }
    return 0;
}

int dos_current_directory(char* buffer, int size) {
    char cwd[MAX_UNIX_PATH];
    if (buffer == nullptr || getcwd(cwd, sizeof cwd) == nullptr) {
        return fail_errno();
    }
    return dos_name_of_path(cwd, true, buffer, size);
}

int dos_program_path(char* buffer, int size) {
    char exe[MAX_UNIX_PATH];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (buffer == nullptr || n <= 0) {
        return fail_errno();
    }
    exe[n] = '\0';
    return dos_name_of_path(exe, false, buffer, size);
}

DosVersion dos_version() {
    return DosVersion{5, 0};
}

int dos_process_id() {
    return static_cast<int>(getpid());
}

void dos_process_name(int pid, char* name, int size) {
    name[0] = '\0';
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/comm", pid);
    FILE* comm = fopen(path, "re");
    if (comm == nullptr) {
        return;
    }
    if (fgets(name, size, comm) == nullptr) {
        name[0] = '\0';
    }
    fclose(comm);
    name[strcspn(name, "\n")] = '\0';
}

DosDateTime dos_date_time() {
    if (state.clock_fixed) {
        return state.fixed_time;
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tmv;
    localtime_r(&ts.tv_sec, &tmv);
    return DosDateTime{
        tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_wday,
        tmv.tm_hour,        tmv.tm_min,     tmv.tm_sec,  static_cast<int>(ts.tv_nsec / 10000000)};
}

void dos_fix_date_time(const DosDateTime* fixed) {
    state.clock_fixed = fixed != nullptr;
    state.fixed_time = fixed != nullptr ? *fixed : DosDateTime{};
}

int dos_last_error() {
    return state.last_error;
}

const char* dos_error_text() {
    return strerror(state.last_error);
}

void reset_dos_files() {
    for (OpenFile& f : state.files) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
        f = OpenFile{};
    }
    state.last_error = 0;
    state.clock_fixed = false;
    state.fixed_time = DosDateTime{};
}
