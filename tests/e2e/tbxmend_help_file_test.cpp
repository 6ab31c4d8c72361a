// tbxmend finds its help file as an installed program does: in the current directory, beside
// the program, or in share/tabulix/ beside the program's directory; when it is in none of
// them, Alt-H names the places it looked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the program at program in dir on the headless backend with keys; returns its screens.
std::string run_headless(const fs::path& program, const fs::path& dir, const std::string& keys) {
    std::string command =
        "cd '" + dir.string() + "' && printf '%s' '" + keys + "' | '" + program.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "popen failed";
    }
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out += "\n<status " + std::to_string(status) + ">";
    }
    return out;
}

TEST(TbxmendHelpFile, FoundWhereAnInstallKeepsItElseAltHNamesThePlaces) {
    ScratchFolder scratch("help");
    const fs::path root = scratch.str();
    const fs::path program = root / "bin" / "tbxmend";
    const fs::path work = root / "work";
    fs::create_directories(root / "bin");
    fs::create_directories(work);
    fs::copy_file(fs::path(TBX_BINARY_DIR) / "tbxmend", program);
    fs::permissions(program, fs::perms::owner_all);
    const fs::path help = fs::path(TBX_BINARY_DIR) / "TBX.HLP";
    std::string dos_root = "C:" + root.string();
    for (char& c : dos_root) {
        c = c == '/' ? '\\' : c;
    }

    // Alt-H at the drive question, a key to close the box, Esc to end.
    const std::string keys = "[291]x[27]";
    const std::string topic = "Help: The drive of the database";
    struct Case {
        fs::path help_file;  // where the help file is ("": nowhere)
        std::string shown;   // what the screen after Alt-H holds
    };
    const Case cases[] = {
        {"", "TBX.HLP not found"},
        {root / "share" / "tabulix" / "TBX.HLP", topic},
        {root / "bin" / "TBX.HLP", topic},
        {work / "TBX.HLP", topic},
    };
    for (const Case& c : cases) {
        if (!c.help_file.empty()) {
            fs::create_directories(c.help_file.parent_path());
            fs::copy_file(help, c.help_file, fs::copy_options::overwrite_existing);
        }
        std::string screens = run_headless(program, work, keys);
        EXPECT_NE(screens.find(c.shown), std::string::npos) << c.help_file << "\n" << screens;
        if (c.help_file.empty()) {
            for (const std::string& place : {std::string("the current directory"),
                                             dos_root + "\\bin", dos_root + "\\share\\tabulix"}) {
                EXPECT_NE(screens.find(place), std::string::npos) << place << "\n" << screens;
            }
        }
        if (!c.help_file.empty()) {
            fs::remove(c.help_file);
        }
    }
}

}  // namespace
