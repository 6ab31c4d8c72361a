// Changing the current directory: see directory.h.
#include "platform/directory.h"

#include <unistd.h>

#include "platform/dos_files.h"

int dos_change_directory(const char* dos_name) {
    char path[MAX_UNIX_PATH];
    if (!dos_unix_path(dos_name, false, path, sizeof path)) {
        return -1;
    }
    return chdir(path) == 0 ? 0 : -1;
}
