// Directories named by DOS names: see directory.h.
#include "platform/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.h"

// Symbolic links are followed by stat, and X_OK is tested because entering a directory needs its
// search permission.
bool dos_directory_exists(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    struct stat st;
    return dos_unix_path(dos_name, false, path, sizeof path) && stat(path, &st) == 0 &&
           S_ISDIR(st.st_mode) && access(path, X_OK) == 0;
}
