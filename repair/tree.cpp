// The walk over trees of databases: see tree.h.
//
// Depth first, one directory listing at a time; the entries of a directory come sorted
// (platform/directory.h), and the list is sorted once more at the end, as a path's order
// among its siblings' subdirectories is not the order of the whole paths.
#include "repair/tree.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/directory.h"

namespace {

bool same_letters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string joined(const std::string& directory, const std::string& name) {
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

void walk(const std::string& directory, bool one_file_system, unsigned long long device,
          TreeFound& found) {
    std::vector<DirectoryEntry> entries;
    if (int error = list_unix_directory(directory, entries); error != 0) {
        found.errors.push_back({directory, error});
        return;
    }
    for (const DirectoryEntry& e : entries) {
        if (e.kind != EntryKind::File || !has_extension(e.name, ".HDR")) {
            continue;
        }
        // The data file beside it, any kind of entry: the run tells what is wrong with it.
        found.databases.push_back(joined(directory, e.name));
    }
    for (const DirectoryEntry& e : entries) {
        if (e.kind == EntryKind::Directory && (!one_file_system || e.device == device)) {
            walk(joined(directory, e.name), one_file_system, device, found);
        }
    }
}

}  // namespace

bool has_extension(const std::string& name, const char* ext) {
    size_t n = std::strlen(ext);
    return name.size() > n && same_letters(name.substr(name.size() - n), ext);
}

TreeFound find_databases(const std::vector<std::string>& roots, bool one_file_system) {
    TreeFound found;
    for (const std::string& root : roots) {
        EntryKind kind = EntryKind::Other;
        unsigned long long device = 0;
        int error = unix_path_kind(root, &kind, &device);
        if (error == 0 && kind != EntryKind::Directory) {
            error = ENOTDIR;
        }
        if (error != 0) {
            found.errors.push_back({root, error});
            continue;
        }
        walk(root, one_file_system, device, found);
    }
    std::sort(found.databases.begin(), found.databases.end());
    found.databases.erase(std::unique(found.databases.begin(), found.databases.end()),
                          found.databases.end());
    return found;
}
