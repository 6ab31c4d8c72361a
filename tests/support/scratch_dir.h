// Scratch directories for tests, the one way tests make files: each is made empty under /tmp
// with a name of its own (mkdtemp), so runs of other users and runs at the same time never
// meet, and is removed with everything in it when it goes.
//
//     ScratchFolder dir("what");     a directory for as long as the object lives
//     scratch_path("name")           a file or directory in this test program's own folder,
//                                    made on first use and removed when the program ends
//     class T : public ScratchDir    a fixture: an empty directory, current during the test
//
// Under /tmp rather than TMPDIR: tests give these paths to the programs in DOS form, whose
// paths are short.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& what = "test") {
        std::string pattern = "/tmp/tbx-" + what + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch directory " << pattern;
            return;
        }
        dir_ = pattern;
        owner_ = getpid();
    }
    ~ScratchFolder() { remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& str() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Removes the directory, also where a test took away the write or search bit of a
    // directory in it. A child the test forked leaves it to the test.
    void remove() {
        if (dir_.empty() || getpid() != owner_)
            return;
        namespace fs = std::filesystem;
        std::error_code ec;
        chmod(dir_.c_str(), 0700);
        for (auto it = fs::recursive_directory_iterator(dir_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                chmod(it->path().c_str(), 0700);
        }
        fs::remove_all(dir_, ec);
        dir_.clear();
    }

  private:
    std::string dir_;
    pid_t owner_ = 0;
};

// A path in the test program's own scratch directory. ctest runs every test in a process of
// its own, so this is a directory per test there too.
inline std::string scratch_path(const std::string& name) {
    static ScratchFolder folder("run");
    return folder.path(name);
}

class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::make_unique<ScratchFolder>("db");
        dir_ = folder_->str();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        folder_.reset();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The DOS name of a file in the directory.
    std::string dos(const std::string& name) const {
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

    std::unique_ptr<ScratchFolder> folder_;
    std::string dir_;
    std::filesystem::path old_;
};
