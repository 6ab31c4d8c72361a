// The walk over trees of databases for tbxmend -r: every database under the directories
// named, found by its header (NAME.HDR with a NAME.DTA beside it, each name matched without
// regard to case).
//
// A directory named is entered even through a symbolic link; below it, links to directories
// are not followed, and with one_file_system the walk stays on the file system of the
// directory named. Each database is named by its header's path as found ("DIR/sub/NAME.HDR"
// with DIR as typed), which the command line takes as a DATABASE, and the whole list is
// sorted by those paths (bytes), so the order of work and output does not depend on the
// order a directory lists its entries in. A header with no data file beside it is in the
// list too, so the run tells of it. A directory that cannot be read is a TreeError, in the
// order the walk met it.
#pragma once

#include <string>
#include <vector>

struct TreeError {
    std::string path;  // the directory, as the walk named it
    int error;         // why it could not be read (errno)
};

struct TreeFound {
    std::vector<std::string> databases;  // the headers' paths, sorted
    std::vector<TreeError> errors;       // the directories that could not be read
};

TreeFound find_databases(const std::vector<std::string>& roots, bool one_file_system);

// True when name ends in the extension ext (".HDR"), matched without regard to case, with a
// base name in front of it.
bool has_extension(const std::string& name, const char* ext);
