// Safe replacement of a file: see file_replace.h.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_files.h"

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
    struct stat st;
    if (stat(real, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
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

int create_replacement(const char* real_name, const char* temp_name) {
    int handle = dos_create_new(temp_name);
    if (handle < 0) {
        return -1;
    }
    if (dos_copy_mode(handle, real_name) != 0) {
        dos_close(handle);
        dos_delete(temp_name);
        return -1;
    }
    return handle;
}

int sync_directory(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, false, path, sizeof path)) {
        return -1;
    }
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return -1;
    }
    slash[slash == path ? 1 : 0] = '\0';
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int result = fsync(fd);
    close(fd);
    return result == 0 ? 0 : -1;
}
