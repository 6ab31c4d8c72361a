// Directories: those named by DOS names, and the listing of a directory by its Unix path,
// which the walk over a tree of databases reads.
#pragma once

#include <string>
#include <vector>

// True when the DOS name (platform/dos_files.h) is a directory that can be entered; the
// current directory stays as it is.
bool dos_directory_exists(const char* dos_name);

// What a directory entry is, as lstat sees it: a symbolic link is looked through to tell a
// file from a directory, and a link to a directory is a LinkedDirectory, which a walk does
// not enter.
enum class EntryKind {
    File,             // a regular file, or a link to one
    Directory,        // a directory itself
    LinkedDirectory,  // a symbolic link to a directory
    Other,            // anything else: a device, a pipe, a socket, a dangling link
};

struct DirectoryEntry {
    std::string name;           // the entry's name, its bytes as they are
    EntryKind kind;             // what it is
    unsigned long long device;  // the file system it lies on (st_dev)
};

// The entries of the directory at a Unix path, "." and ".." left out, sorted by name
// (bytes). Returns 0, or the errno of the failure (entries then holds nothing).
int list_unix_directory(const std::string& path, std::vector<DirectoryEntry>& entries);
// What the Unix path is, links followed, and its file system. Returns 0 or the errno.
int unix_path_kind(const std::string& path, EntryKind* kind, unsigned long long* device);
