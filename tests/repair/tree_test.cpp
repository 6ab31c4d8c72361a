// The walk over trees of databases: which headers it finds, in which order, and what it
// does not enter.
#include "repair/tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

class FindDatabases : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tbx-tree-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root_); }
    void file(const std::string& name) {
        fs::create_directories((root_ / name).parent_path());
        spit(root_ / name, "x");
    }
    std::vector<std::string> found(bool one_file_system = false) {
        TreeFound f = find_databases({root_.string()}, one_file_system);
        EXPECT_TRUE(f.errors.empty());
        std::vector<std::string> names;
        for (const std::string& d : f.databases) {
            names.push_back(d.substr(root_.string().size() + 1));
        }
        return names;
    }
    fs::path root_;
};

TEST_F(FindDatabases, TakesEveryHeaderInAnyCaseSortedByPath) {
    for (const char* name :
         {"b/CLIENTS.HDR", "b/clients.dta", "a/x.hdr", "a/X.Dta", "a b/y.Hdr", "a/c/z.HDR",
          "a/c/z.DTA", "lone.HDR", ".hdr", "notes.hdr.txt", "data.DTA"}) {
        file(name);
    }
    // "a b/" sorts before "a/", as the bytes do, though the walk meets "a" first.
    EXPECT_EQ(found(), (std::vector<std::string>{"a b/y.Hdr", "a/c/z.HDR", "a/x.hdr",
                                                 "b/CLIENTS.HDR", "lone.HDR"}));
}

TEST_F(FindDatabases, FollowsNoLinkBelowTheDirectoryNamed) {
    file("real/db.HDR");
    fs::create_directory_symlink(root_ / "real", root_ / "link");
    fs::create_symlink(root_ / "real" / "db.HDR", root_ / "alias.HDR");
    fs::create_symlink(root_ / "nowhere.HDR", root_ / "dangling.HDR");
    EXPECT_EQ(found(), (std::vector<std::string>{"alias.HDR", "real/db.HDR"}));
    // A directory named through a link is entered.
    TreeFound through = find_databases({(root_ / "link").string()}, false);
    ASSERT_EQ(through.databases.size(), 1u);
    EXPECT_EQ(through.databases[0], (root_ / "link" / "db.HDR").string());
}

TEST_F(FindDatabases, TellsOfWhatIsNoDirectory) {
    file("plain");
    TreeFound f = find_databases({(root_ / "plain").string(), (root_ / "none").string()}, true);
    ASSERT_EQ(f.errors.size(), 2u);
    EXPECT_EQ(f.errors[0].error, ENOTDIR);
    EXPECT_EQ(f.errors[1].error, ENOENT);
    EXPECT_TRUE(f.databases.empty());
}

TEST(FindDatabasesOneFileSystem, StaysOffAnotherFileSystem) {
    // /dev/shm is a file system of its own under /dev where it is mounted.
    struct stat dev {};
    struct stat shm {};
    if (stat("/dev", &dev) != 0 || stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no file system of its own on /dev/shm";
    }
    char pattern[] = "/dev/shm/tbx-tree-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path d = pattern;
    spit(d / "A.HDR", "x");
    auto has = [&](const TreeFound& f) {
        return std::find(f.databases.begin(), f.databases.end(), (d / "A.HDR").string()) !=
               f.databases.end();
    };
    EXPECT_TRUE(has(find_databases({"/dev"}, false)));
    EXPECT_FALSE(has(find_databases({"/dev"}, true)));
    // The directory named is the file system to stay on.
    EXPECT_TRUE(has(find_databases({d.string()}, true)));
    fs::remove_all(d);
}

}  // namespace
