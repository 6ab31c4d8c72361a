/*
 * Checks DOS-style file calls against real files in a Unix scratch directory. SetUp makes that
 * directory current, so relative DOS names resolve inside it, and TearDown returns to the old one.
 * Names given to the DOS calls are matched without regard to case, while the calls with "path" in
 * their names work on Unix paths as spelt. The tests therefore compare results with stat, lstat
 * and direct reads, which do respect case. Handles and the last error outlive a single call, so
 * both are reset around each test and the error is read straight after the call it belongs to.
 */
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// A scratch directory that is the working directory for the test; removed afterwards.
class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_dos_files();
        dir_ = scratch_.str();
        // The old directory has to be noted before chdir, since TearDown has no other way back to
        // it.
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        reset_dos_files();
        unsetenv("TBX_DRIVE_D");
        // Leave the directory before deleting it, or the process would be left standing in a
        // directory that no longer exists.
        ASSERT_EQ(chdir(old_cwd_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string unix_path(const char* dos, bool creating = false) {
        char out[MAX_UNIX_PATH];
        // A failure becomes a text that no absolute path can equal, so a comparison fails with a
        // readable message instead of reading an unset buffer.
        if (!dos_unix_path(dos, creating, out, sizeof out)) {
            return "<fail>";
        }
        return out;
    }
    ScratchFolder scratch_{"dos"};
    std::string dir_;
    char old_cwd_[MAX_UNIX_PATH];
};

TEST_F(DosFiles, HandlesStartAtFiveAndReadWriteSeekSizeLength) {
    int h = dos_create("DATA.DTA");
    ASSERT_GE(h, FIRST_FILE_HANDLE);
    EXPECT_EQ(dos_write(h, "hello world", 11), 11);
    EXPECT_EQ(dos_file_size(h), 11);
    EXPECT_EQ(dos_seek(h, 6, DOS_SEEK_SET), 6);
    char buf[16] = {};
    // From offset 6 only 5 of the 11 bytes remain, so a request for 16 returns 5. The zeroed
    // buffer ends the text for the comparison, and the next read returns 0 for end of file.
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 0);
    EXPECT_EQ(dos_set_length(h, 5), 0);
    EXPECT_EQ(dos_sync(h), 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(read_file("DATA.DTA"), "hello");
    // The handle was given up by the first close, so a second close is an error. The standard
    // handles below FIRST_FILE_HANDLE differ: closing them reports success.
    EXPECT_EQ(dos_close(h), -1);
    EXPECT_EQ(dos_last_error(), EBADF);
    for (int standard = 0; standard < FIRST_FILE_HANDLE; ++standard) {
        EXPECT_EQ(dos_close(standard), 0) << standard;
    }
}

TEST_F(DosFiles, FailuresKeepTheErrorText) {
    EXPECT_EQ(dos_open("C:\\NO\\SUCH\\FILE.HDR", DOS_READ_ONLY), -1);
    EXPECT_EQ(dos_last_error(), ENOENT);
    EXPECT_STREQ(dos_error_text(), strerror(ENOENT));
    EXPECT_EQ(dos_open("Q:\\FILE.HDR", DOS_READ_ONLY), -1);  // no TBX_DRIVE_Q
    // A directory counts as neither readable nor openable, although it exists.
    EXPECT_FALSE(dos_readable("."));
    EXPECT_EQ(dos_open(".", DOS_READ_ONLY), -1);
}

TEST_F(DosFiles, NamesMatchWithoutRegardToCaseExactFirst) {
    mkdir((dir_ + "/Data").c_str(), 0777);
    write_file("Data/clients.hdr", "x");
    write_file("Data/Both.txt", "1");
    write_file("Data/BOTH.TXT", "2");
    // The whole scratch path is put in upper case, so each directory on the way down has to be
    // matched without its real spelling, not just the last name.
    std::string dos_dir = "C:" + dir_;
    for (char& c : dos_dir) {
        c = c == '/' ? '\\' : static_cast<char>(toupper(c));
    }
    EXPECT_EQ(unix_path((dos_dir + "\\DATA\\CLIENTS.HDR").c_str()), dir_ + "/Data/clients.hdr");
    EXPECT_EQ(unix_path("data/Clients.Hdr"), dir_ + "/Data/clients.hdr");
    // Both.txt and BOTH.TXT match either request when case is ignored. The exact spelling decides,
    // so each request gets its own file.
    EXPECT_EQ(unix_path("DATA\\BOTH.TXT"), dir_ + "/Data/BOTH.TXT");
    EXPECT_EQ(unix_path("DATA\\Both.txt"), dir_ + "/Data/Both.txt");
    EXPECT_EQ(unix_path("DATA\\..\\DATA\\.\\CLIENTS.HDR"), dir_ + "/Data/clients.hdr");
    // Going up from the root stays at the root, so the surplus ".." parts vanish and TMP is then
    // matched to /tmp.
    EXPECT_EQ(unix_path("C:\\..\\..\\TMP"), "/tmp");
    EXPECT_TRUE(dos_readable("DATA\\CLIENTS.HDR"));
}

TEST_F(DosFiles, CreatedFilesTakeTheSpellingOfTheirSiblings) {
    write_file("clients.dta", "");
    write_file("Orders.DTA", "");
    // A sibling is a file with the same name before the dot. CLIENTS.INX becomes clients.inx after
    // clients.dta, ORDERS.INX becomes Orders.INX, keeping its typed extension after Orders.DTA,
    // and NEW.TXT has no sibling and stays as typed.
    int h = dos_create("CLIENTS.INX");
    ASSERT_GE(h, 0);
    dos_close(h);
    h = dos_create("ORDERS.INX");
    ASSERT_GE(h, 0);
    dos_close(h);
    h = dos_create("NEW.TXT");
    ASSERT_GE(h, 0);
    dos_close(h);
    struct stat st;
    EXPECT_EQ(stat("clients.inx", &st), 0);
    EXPECT_EQ(stat("Orders.INX", &st), 0);
    EXPECT_EQ(stat("NEW.TXT", &st), 0);
    // Creating an existing file empties that file, whatever case the name is typed in.
    write_file("clients.dta", "abc");
    h = dos_create("CLIENTS.DTA");
    dos_close(h);
    EXPECT_EQ(read_file("clients.dta"), "");
    // The new name of a rename is fitted in the same way: CLIENTS.BAK arrives on disk as
    // clients.bak.
    EXPECT_EQ(dos_rename("CLIENTS.INX", "CLIENTS.BAK"), 0);
    EXPECT_EQ(stat("clients.bak", &st), 0);
    EXPECT_EQ(dos_delete("Clients.Bak"), 0);
    EXPECT_NE(stat("clients.bak", &st), 0);
}

TEST_F(DosFiles, UnixPathsAreTakenAsTheyAreSpelt) {
    // No mapping: out.csv beside OUT.CSV is a file of its own, and a link is never followed.
    write_file("OUT.CSV", "kept");
    write_file("victim", "precious");
    ASSERT_EQ(symlink((dir_ + "/victim").c_str(), "part"), 0);
    // The name is taken by a link to victim. The call must put a new file there instead of opening
    // the link, or the write below would change victim.
    int h = dos_create_path_new("part");
    ASSERT_GE(h, FIRST_FILE_HANDLE);
    EXPECT_EQ(dos_write(h, "new", 3), 3);
    dos_close(h);
    EXPECT_EQ(read_file("victim"), "precious");
    // Naming without replacing refuses a file that is there and leaves both as they were.
    EXPECT_EQ(dos_name_path("part", "OUT.CSV", false), -1);
    EXPECT_EQ(dos_last_error(), EEXIST);
    EXPECT_EQ(read_file("OUT.CSV"), "kept");
    EXPECT_FALSE(dos_path_exists("out.csv"));
    // Naming without replacing leaves "part" in place as well, which is why the next naming can
    // use it again. Naming with replacement takes "part" away, as the check after it shows.
    EXPECT_EQ(dos_name_path("part", "out.csv", false), 0);
    EXPECT_EQ(read_file("out.csv"), "new");
    EXPECT_EQ(read_file("OUT.CSV"), "kept");
    EXPECT_EQ(dos_name_path("part", "OUT.CSV", true), 0);
    EXPECT_EQ(read_file("OUT.CSV"), "new");
    EXPECT_FALSE(dos_path_exists("part"));
    EXPECT_EQ(dos_delete_path("out.csv"), 0);
    EXPECT_FALSE(dos_path_exists("out.csv"));
}

TEST_F(DosFiles, OwnFilesAreCreatedAfreshNeverThroughALink) {
    // Whatever was left under the name, the new file is a plain empty file of its own.
    struct Case {
        const char* what;
        const char* link_to;  // a symbolic link left under the name, or null
        bool stale_file;      // a plain file left under the name
    };
    const Case cases[] = {
        {"nothing there", nullptr, false},
        {"a stale file", nullptr, true},
        {"a link to another file", "victim", false},
        {"a link to nothing", "missing", false},
    };
    for (const Case& c : cases) {
        write_file("victim", "precious");
        // Clears what the previous case created, because symlink fails when the name already
        // exists.
        unlink("NEW.TMP");
        if (c.link_to != nullptr) {
            ASSERT_EQ(symlink((dir_ + "/" + c.link_to).c_str(), "NEW.TMP"), 0);
        }
        if (c.stale_file) {
            write_file("NEW.TMP", "stale");
        }
        int h = dos_create_new("NEW.TMP");
        ASSERT_GE(h, FIRST_FILE_HANDLE) << c.what;
        EXPECT_EQ(dos_write(h, "new", 3), 3);
        dos_close(h);
        struct stat st;
        // lstat looks at the name itself. With stat, a link to a plain file would pass as a plain
        // file.
        ASSERT_EQ(lstat("NEW.TMP", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        EXPECT_EQ(read_file("NEW.TMP"), "new") << c.what;
        EXPECT_EQ(read_file("victim"), "precious") << c.what;
        // Had the link to nothing been followed, the file "missing" would now exist.
        EXPECT_NE(stat("missing", &st), 0) << c.what;
    }
}

TEST_F(DosFiles, AnotherUsersLinkIsFollowedOnlyToThatUsersFile) {
    // Each link points at a file of this process's user unless the case says otherwise.
    struct Case {
        const char* what;
        bool link_of_another;    // the link belongs to another user
        bool target_of_another;  // its file belongs to that user
        bool followed;
    };
    const Case cases[] = {
        {"own link", false, false, true},
        {"another user's link to their own file", true, true, true},
        {"another user's link to this user's file", true, false, false},
    };
    for (const Case& c : cases) {
        // The file is made anew for each case, since the case before may have given it to another
        // user or emptied it.
        unlink("target");
        write_file("target", "old index");
        unlink("IDX.INX");
        ASSERT_EQ(symlink((dir_ + "/target").c_str(), "IDX.INX"), 0);
        // lchown changes the owner of the link itself, where chown would go through to its target.
        // Giving files away needs privileges, so without them the own link is still checked and
        // the test is skipped from the second case on.
        if ((c.link_of_another && lchown("IDX.INX", 4321, 4321) != 0) ||
            (c.target_of_another && chown("target", 4321, 4321) != 0)) {
            GTEST_SKIP() << "no other owner can be given here";
        }
        int h = dos_create("IDX.INX");
        EXPECT_EQ(h >= FIRST_FILE_HANDLE, c.followed) << c.what;
        EXPECT_EQ(dos_last_error(), c.followed ? 0 : EACCES) << c.what;
        dos_close(h);
        reset_dos_files();
        // Creating through a followed link empties the target. When the link is refused, the
        // target must keep its old bytes.
        EXPECT_EQ(read_file("target"), c.followed ? "" : "old index") << c.what;
    }
    // A link to nothing creates nothing at its target.
    ASSERT_EQ(symlink((dir_ + "/nowhere").c_str(), "DANGLING.INX"), 0);
    // Creating through a dangling link is refused, whereas dos_create_new replaces such a link
    // with a file of its own.
    EXPECT_EQ(dos_create("DANGLING.INX"), -1);
    struct stat st;
    EXPECT_NE(stat("nowhere", &st), 0);
}

// A pipe or a device under a file's name is refused at once: opening a pipe for reading
// would wait for a writer forever, and a device gives bytes without end.
TEST_F(DosFiles, OnlyPlainFilesAreOpenedOrCreated) {
    ASSERT_EQ(mkfifo("PIPE.HDR", 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", "ZERO.HDR"), 0);
    mkdir("DIR.HDR", 0700);
    // All three kinds give the same error, EISDIR, in each mode, so a caller needs just one test
    // for "not a plain file".
    for (const char* name : {"PIPE.HDR", "ZERO.HDR", "DIR.HDR"}) {
        for (int mode : {DOS_READ_ONLY, DOS_READ_WRITE, DOS_READ_ONLY | DOS_TEXT}) {
            EXPECT_EQ(dos_open(name, mode), -1) << name << " " << mode;
            EXPECT_EQ(dos_last_error(), EISDIR) << name;
        }
    }
    EXPECT_EQ(dos_create("PIPE.HDR"), -1);
    EXPECT_EQ(dos_create("ZERO.HDR"), -1);
    struct stat st;
    // The refused create must also leave the pipe where it was, not replace it with a file.
    ASSERT_EQ(lstat("PIPE.HDR", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // A plain file opens as before, and reads as a blocking file.
    write_file("PLAIN.HDR", "bytes");
    int h = dos_open("PLAIN.HDR", DOS_READ_ONLY);
    ASSERT_GE(h, FIRST_FILE_HANDLE);
    char buf[8];
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 5);
    dos_close(h);
}

TEST_F(DosFiles, CopyModeGivesTheOpenFileTheOwnerAndBits) {
    write_file("REAL.DTA", "data");
    ASSERT_EQ(chmod("REAL.DTA", 0640), 0);
    // Changing the owner may not be permitted. The permission bits are checked either way, the
    // owner and group only when this succeeded.
    bool other_owner = chown("REAL.DTA", 4321, 4322) == 0;
    int h = dos_create_new("REAL.NEW");
    ASSERT_GE(h, FIRST_FILE_HANDLE);
    ASSERT_EQ(dos_copy_mode(h, "REAL.DTA"), 0);
    dos_close(h);
    struct stat st;
    ASSERT_EQ(stat("REAL.NEW", &st), 0);
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky, so an extra special bit would be noticed too.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (other_owner) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

TEST_F(DosFiles, OtherDrivesComeFromTheEnvironment) {
    mkdir((dir_ + "/d").c_str(), 0777);
    write_file("d/file.txt", "x");
    // The value ends in a slash on purpose: the mapped path must still have a single slash before
    // the file name.
    setenv("TBX_DRIVE_D", (dir_ + "/d/").c_str(), 1);
    EXPECT_EQ(unix_path("D:\\FILE.TXT"), dir_ + "/d/file.txt");
    // Without a backslash after the colon, the name is still taken from the top of the drive.
    EXPECT_EQ(unix_path("d:file.txt"), dir_ + "/d/file.txt");
    // The mapped directory is the root of its drive, so ".." cannot climb out of it into the
    // scratch directory above.
    EXPECT_EQ(unix_path("D:\\..\\..\\FILE.TXT"), dir_ + "/d/file.txt");
    EXPECT_TRUE(dos_drive_exists('d'));
    EXPECT_TRUE(dos_drive_exists('C'));
    EXPECT_FALSE(dos_drive_exists('E'));
}

TEST_F(DosFiles, TextModeTurnsCrLfIntoLfAndStopsAtCtrlZ) {
    write_file("T.TXT", "a\r\nb\rc\n\r\n\x1atail");
    int h = dos_open("T.TXT", DOS_READ_ONLY | DOS_TEXT);
    ASSERT_GE(h, 0);
    std::string got;
    char buf[2];
    int n;
    // Two-byte reads put a CR at the end of a chunk, where its LF is looked for ahead.
    while ((n = dos_read(h, buf, sizeof buf)) > 0) {
        got.append(buf, n);
    }
    EXPECT_EQ(n, 0);
    // Each CR LF pair becomes one LF, the CR between b and c stays because no LF follows it, and
    // the bytes from Ctrl-Z on are not delivered.
    EXPECT_EQ(got, "a\nb\rc\n\n");
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
    char all[64];
    // Seeking back must also undo the end met at Ctrl-Z. One large read then gives the same 7
    // characters as the small ones: a, LF, b, CR, c, LF, LF.
    EXPECT_EQ(dos_read(h, all, sizeof all), 7);
    dos_close(h);
}

TEST_F(DosFiles, FindListsOnlyMatchingEightDotThreeNamesInOrder) {
    // The names that must be left out each break one rule: 11 characters before the dot, a
    // four-letter extension, two dots, or another extension than the pattern's.
    for (const char* name :
         {"b.hdr", "A.HDR", "toolongname.hdr", "c.hdrx", "two.dots.hdr", "d.dta", "E.HDR"}) {
        write_file(name, "12345");
    }
    // This directory matches *.HDR too, but is listed only when DOS_ATTR_DIRECTORY is asked for.
    mkdir((dir_ + "/SUB.HDR").c_str(), 0777);
    DosFindData found;
    std::string names;
    for (int r = dos_find_first("*.HDR", 0, &found); r == 0; r = dos_find_next(&found)) {
        names += std::string(found.name) + " ";
        EXPECT_EQ(found.size, 5u);
    }
    // Names come back in upper case and sorted, although b.hdr was written first. The end of the
    // list is a failure with ENOENT, not a separate result.
    EXPECT_EQ(names, "A.HDR B.HDR E.HDR ");
    EXPECT_EQ(dos_last_error(), ENOENT);
    ASSERT_EQ(dos_find_first("?.*", DOS_ATTR_DIRECTORY, &found), 0);
    EXPECT_STREQ(found.name, "A.HDR");
    names.clear();
    for (int r = dos_find_first("S*.*", DOS_ATTR_DIRECTORY, &found); r == 0;
         r = dos_find_next(&found)) {
        names += found.name;
        EXPECT_EQ(found.attributes & DOS_ATTR_DIRECTORY, DOS_ATTR_DIRECTORY);
    }
    EXPECT_EQ(names, "SUB.HDR");
    EXPECT_EQ(dos_find_first("*.XYZ", 0, &found), -1);
}

TEST_F(DosFiles, UnixPathsGetADosFormOnlyWhenItNamesThemExactly) {
    mkdir("Data", 0700);
    mkdir("db", 0700);
    mkdir("DB", 0700);
    mkdir("q", 0700);
    mkdir("q/w", 0700);
    // This is a single directory with a backslash in its name, unlike q/w, which is w inside q.
    // Both would be written \Q\W in DOS form, and that form leads to q/w.
    mkdir("q\\w", 0700);
    struct Case {
        const char* path;  // below the scratch directory
        bool upper;
        const char* form;  // below the scratch directory's DOS form; null: refused
    };
    // In upper case, db would become \DB, which names the other directory, so it is refused. Kept
    // as spelt, \db finds db exactly.
    const Case cases[] = {
        {"Data", true, "\\DATA"}, {"DB", true, "\\DB"},    {"db", true, nullptr},
        {"db", false, "\\db"},    {"q/w", true, "\\Q\\W"}, {"q\\w", true, nullptr},
        {"q\\w", false, nullptr},
    };
    std::string base = "C:" + dir_;
    for (char& c : base) {
        c = c == '/' ? '\\' : static_cast<char>(toupper(c));
    }
    for (const Case& c : cases) {
        char form[MAX_DOS_PATH];
        std::string unix_path = dir_ + "/" + c.path;
        int result = dos_name_of_path(unix_path.c_str(), c.upper, form, sizeof form);
        if (c.form == nullptr) {
            EXPECT_EQ(result, -1) << c.path;
            EXPECT_EQ(dos_last_error(), EINVAL) << c.path;
            continue;
        }
        ASSERT_EQ(result, 0) << c.path;
        // The base is in upper case, so only upper-case forms can be compared with it. A form kept
        // as spelt is checked by the way back alone.
        if (c.upper) {
            EXPECT_EQ(form, base + c.form) << c.path;
        }
        // Whatever the form, it leads back to the same directory.
        char back[MAX_UNIX_PATH];
        ASSERT_TRUE(dos_unix_path(form, false, back, sizeof back));
        EXPECT_EQ(std::string(back), unix_path) << c.path;
    }
    char root[8];
    ASSERT_EQ(dos_name_of_path("/", true, root, sizeof root), 0);
    EXPECT_STREQ(root, "C:\\");
    // The current directory now has no DOS form, so asking for it must fail instead of naming q/w.
    ASSERT_EQ(chdir("q\\w"), 0);
    char cwd[MAX_DOS_PATH];
    EXPECT_EQ(dos_current_directory(cwd, sizeof cwd), -1);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

TEST_F(DosFiles, CurrentDirectoryProgramPathVersion) {
    char cwd[MAX_DOS_PATH];
    ASSERT_EQ(dos_current_directory(cwd, sizeof cwd), 0);
    std::string expected = "C:" + dir_;
    for (char& c : expected) {
        c = c == '/' ? '\\' : static_cast<char>(toupper(c));
    }
    EXPECT_EQ(cwd, expected);
    // Drives are counted from 0 for A, so C is 2.
    EXPECT_EQ(dos_current_drive(), 2);
    // Four bytes hold no more than "C:\" and the ending zero. A longer directory must be refused,
    // not cut short.
    char small[4];
    EXPECT_EQ(dos_current_directory(small, sizeof small), -1);
    char self[MAX_UNIX_PATH];
    ASSERT_EQ(dos_program_path(self, sizeof self), 0);
    EXPECT_TRUE(dos_readable(self)) << self;
    EXPECT_EQ(dos_version().major, 5);
    DosDateTime fixed{2024, 2, 29, 4, 13, 5, 9, 0};
    dos_fix_date_time(&fixed);
    EXPECT_EQ(dos_date_time().day, 29);
    dos_fix_date_time(nullptr);
    EXPECT_GE(dos_date_time().year, 2024);
}

}  // namespace
