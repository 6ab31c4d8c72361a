/*
 * Runs command lines through the interpreter lookup and checks what reaches the chosen program.
 * With COMSPEC unset and no command.com on PATH, a line goes to the Unix shell, while a COMSPEC
 * that names no program gives way to command.com on PATH. Both tests fix the two variables through
 * ScopedEnv, then judge by the exit status and by a file the command wrote.
 */
#include "platform/command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        // Unset and empty are different states, so the destructor needs this flag to know whether
        // to restore a value or remove the variable.
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CommandLine, RunsThroughTheShellWithTheLineAsOneArgument) {
    ScopedEnv comspec("COMSPEC", nullptr);
    ScopedEnv path("PATH", "/usr/bin:/bin");
    std::string out = scratch_path("cmd_out.txt");
    // The quotes keep b and c in one argument, so printf writes "a|" and then "b c|".
    std::string line = "printf '%s|' a 'b c' > " + out + "; exit 3";
    EXPECT_EQ(run_command_line(line.c_str()), 3);
    EXPECT_EQ(read_file(out), "a|b c|");
}

TEST(CommandLine, ComspecFirstThenCommandComOnPath) {
    std::string dir = scratch_path("cmd_bin");
    std::string log = dir + "/log";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/command.com")
        << "#!/bin/sh\nprintf 'com %s %s' \"$1\" \"$2\" > " << log << "\n";
    std::filesystem::permissions(dir + "/command.com", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", (dir + ":/usr/bin:/bin").c_str());
    {
        // The script logs its first two arguments, so an unexpanded "dir *.hdr" in $2 shows that
        // the line came as one piece.
        ScopedEnv comspec("COMSPEC", "/nonexistent/shell");
        EXPECT_EQ(run_command_line("dir *.hdr"), 0);
        EXPECT_EQ(read_file(log), "com /c dir *.hdr");
    }
    {
        ScopedEnv comspec("COMSPEC", "/bin/sh");
        char program[4096];
        const char* flag = nullptr;
        ASSERT_TRUE(find_command_interpreter(program, &flag));
        EXPECT_STREQ(program, "/bin/sh");
        EXPECT_STREQ(flag, "/c");
    }
}

}  // namespace
