#include "platform/text_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"

#include "tests/support/scratch_dir.h"

namespace {

// Writes bytes to a scratch file and opens it as a DOS handle.
class TextLineFile {
  public:
    explicit TextLineFile(const std::string& bytes) {
        path_ = scratch_.path("line");
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ssize_t put = write(fd, bytes.data(), bytes.size());
            close(fd);
            if (put == static_cast<ssize_t>(bytes.size())) {
                handle_ = dos_open(path_.c_str(), DOS_READ_ONLY);
            }
        }
    }
    ~TextLineFile() { dos_close(handle_); }
    int handle() const { return handle_; }

  private:
    ScratchFolder scratch_{"line"};
    std::string path_;
    int handle_ = -1;
};

// Every call's result as "count:text", up to and including the end of the file.
std::string read_all(int handle, int n) {
    std::string out;
    std::vector<char> buffer(n + 1);
    for (int guard = 0; guard < 100; ++guard) {
        int16_t got = read_text_line(handle, buffer.data(), n);
        out += std::to_string(got) + ":" + buffer.data() + "|";
        if (got <= 0) {
            break;
        }
    }
    return out;
}

TEST(ReadTextLine, LineEndsCountsAndParts) {
    struct Case {
        const char* bytes;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"ab\r\ncd\n\ref\rgh\n", 10, "3:ab|3:cd|3:ef|3:gh|0:|"},
        {"\n\n", 10, "1:|1:|0:|"},
        {"\r\n\r\n", 10, "1:|1:|0:|"},
        {"\n\r\n", 10, "1:|1:|0:|"},  // LF CR is one line end, the last LF another
        {"\r\r", 10, "1:|1:|0:|"},    // CR CR is two
        {"abc", 10, "4:abc|0:|"},     // last line without its end
        {"", 10, "0:|"},
        {"abc\ndef", 3, "4:abc|4:def|0:|"},                // exactly n characters
        {"abcdefgh\nxy\n", 3, "4:abc|4:efg|1:|3:xy|0:|"},  // d and h are skipped
        {"abcd\r\nz", 3, "4:abc|1:|2:z|0:|"},              // d is skipped; its line end follows
        {"\r\nx", 0, "1:|1:|0:|"},
    };
    for (const Case& c : cases) {
        TextLineFile file(c.bytes);
        ASSERT_GE(file.handle(), 0);
        EXPECT_EQ(read_all(file.handle(), c.n), c.expected)
            << "bytes " << testing::PrintToString(c.bytes) << " n " << c.n;
    }
}

TEST(ReadTextLine, LeavesThePositionAtTheNextLineAcrossChunks) {
    // The CR of the first line is the last byte of the reader's first chunk of 512.
    std::string first(511, 'x');
    TextLineFile file(first + "\r\nnext");
    ASSERT_GE(file.handle(), 0);
    char buffer[601];
    EXPECT_EQ(read_text_line(file.handle(), buffer, 600), 512);
    EXPECT_EQ(std::string(buffer), first);
    EXPECT_EQ(dos_seek(file.handle(), 0, DOS_SEEK_CUR), 513);
    char rest[8] = {};
    EXPECT_EQ(dos_read(file.handle(), rest, sizeof rest - 1), 4);
    EXPECT_STREQ(rest, "next");
}

TEST(ReadTextLine, FailedReadGivesMinusOne) {
    char buffer[8];
    EXPECT_EQ(read_text_line(999, buffer, 7), -1);
}

}  // namespace
