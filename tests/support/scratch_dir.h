// A scratch directory for file tests: created empty, made current, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Gives each test an empty directory and makes it current for the whole process, so relative names
// in the tested code land there too.
class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/tbx-db-XXXXXX";
        dir_ = mkdtemp(pattern);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // The process leaves the directory before it is deleted, so its current directory stays
        // valid.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The DOS name of a file in the directory.
    std::string dos(const std::string& name) const {
        // With dir_ "/tmp/x" and name "A.TXT" this gives "C:\tmp\x\A.TXT".
        std::string d = "C:" + dir_ + "\\" + name;
        for (char& c : d) {
            c = c == '/' ? '\\' : c;
        }
        return d;
    }
    void write_file(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
    std::filesystem::path old_;
};
