// Whole files as byte strings, for tests that compare what programs leave on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every file of a directory with its bytes (and so its listing too), but the one named skip.
// A pipe, device or directory is listed without bytes.
inline std::map<std::string, std::string> files_of(const std::filesystem::path& dir,
                                                   const std::string& skip = "") {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() != skip) {
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? slurp(entry.path()) : "<not a plain file>";
        }
    }
    return files;
}
