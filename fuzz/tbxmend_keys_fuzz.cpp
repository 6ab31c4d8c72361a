// tbxmend as a whole, driven by keys: the input is the key text of one headless run
// (smart-key notation, as a script would type it) over a scratch copy of the sample database
// of examples/, with the help file and a key file beside it.
//
// The run is sandboxed: its current directory is the sandbox (a short path, since the path
// prompt offers the current one only up to 47 characters), COMSPEC is a command that does
// nothing and the printer a file in the sandbox. After every run:
//   - the program ended with status 0 (a hang or a crash is libFuzzer's to report);
//   - the header is as it was, and the data and index files are either as they were (the
//     index possibly deleted by a cancel), or exactly what a plain scripted run with the
//     answer Y, or N, to the remove-deleted question makes of them;
//   - nothing beside the sandbox was touched: the scratch directory that holds it has only
//     the sandbox and a sentinel file, unchanged.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "calc/calculator.h"
#include "fuzz/support/app_reset.h"
#include "input/hooks.h"
#include "platform/headless.h"
#include "repair/flow.h"

namespace {

constexpr size_t MAX_KEY_TEXT = 4096;
constexpr char KEYS_YES[] = "[13][13]1[324][13][13]";  // first database, remove deleted
constexpr char KEYS_NO[] = "[13][13]1[324]N[13]";
constexpr char SENTINEL[] = "OUTSIDE";
constexpr char SENTINEL_TEXT[] = "nothing may touch this file\n";
// A key file whose Alt-1 plays itself, for the fuzzer to load with Alt-M.
constexpr char LOOP_KEYS[] = "\"^1\"\r\n\"x[13]\"\r\n";

struct Files {
    std::string header;  // CLIENTS.HDR
    std::string data;    // CLIENTS.DTA
    std::string index;   // CLIENTS.INX
    bool has_index;      // CLIENTS.INX exists
};

Files original;
Files repaired_yes;
Files repaired_no;
std::string help_file;
std::string scratch;  // holds the sandbox and the sentinel
std::string sandbox;
std::string home;  // the fuzzer's own directory, where it reads and writes its files

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "tbxmend_keys: %s\n", why);
    std::abort();
}

bool slurp(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

std::string must_slurp(const std::string& path) {
    std::string bytes;
    if (!slurp(path, bytes)) {
        fail(("cannot read " + path).c_str());
    }
    return bytes;
}

void spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) {
        fail(("cannot write " + path).c_str());
    }
}

// Empties the sandbox: the program makes only files there.
void clear_sandbox() {
    DIR* dir = opendir(sandbox.c_str());
    if (dir == nullptr) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            std::string path = sandbox + "/" + entry->d_name;
            if (unlink(path.c_str()) != 0) {
                fail(("cannot remove " + path).c_str());
            }
        }
    }
    closedir(dir);
}

void remove_sandbox() {
    clear_sandbox();
    rmdir(sandbox.c_str());
    std::remove((scratch + "/" + SENTINEL).c_str());
    rmdir(scratch.c_str());
}

Files read_database() {
    Files f;
    f.header = must_slurp(sandbox + "/CLIENTS.HDR");
    f.data = must_slurp(sandbox + "/CLIENTS.DTA");
    f.has_index = slurp(sandbox + "/CLIENTS.INX", f.index);
    return f;
}

// One whole run of tbxmend on a fresh copy of the database; returns its exit status.
int run_program(const char* keys) {
    fuzz_reset_application();
    clear_sandbox();
    spit(sandbox + "/CLIENTS.HDR", original.header);
    spit(sandbox + "/CLIENTS.DTA", original.data);
    spit(sandbox + "/CLIENTS.INX", original.index);
    spit(sandbox + "/LOOP.KEY", LOOP_KEYS);
    if (!help_file.empty()) {
        spit(sandbox + "/TBX.HLP", help_file);
    }
    if (chdir(sandbox.c_str()) != 0) {
        fail("cannot enter the sandbox");
    }
    start_headless_from_text(keys);
    app_hooks.before_dos_command = refresh_open_files;
    app_hooks.on_calculator_key = calc_hot_key;
    int status = run_tbxmend();
    stop_headless();
    reset_tbxmend();
    if (chdir(home.c_str()) != 0) {
        fail("cannot go back to the fuzzer's directory");
    }
    return status;
}

bool same(const Files& a, const Files& b) {
    return a.data == b.data && a.has_index == b.has_index && (!a.has_index || a.index == b.index);
}

// The directory that holds the sandbox has nothing else but the sentinel, unchanged.
bool outside_untouched() {
    DIR* dir = opendir(scratch.c_str());
    if (dir == nullptr) {
        return false;
    }
    int others = 0;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
            std::strcmp(name, "s") != 0 && std::strcmp(name, SENTINEL) != 0) {
            ++others;
        }
    }
    closedir(dir);
    std::string sentinel;
    return others == 0 && slurp(scratch + "/" + SENTINEL, sentinel) && sentinel == SENTINEL_TEXT;
}

void set_up() {
    original.header = must_slurp(TBX_SOURCE_DIR "/examples/CLIENTS.HDR");
    original.data = must_slurp(TBX_SOURCE_DIR "/examples/CLIENTS.DTA");
    original.index = must_slurp(TBX_SOURCE_DIR "/examples/CLIENTS.INX");
    original.has_index = true;
    slurp(TBX_BINARY_DIR "/TBX.HLP", help_file);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        fail("no current directory");
    }
    home = cwd;
    // The path prompt offers a current directory of at most 47 characters: a longer TMPDIR
    // gives way to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' && std::strlen(tmp) < 24 ? tmp : "/tmp";
    std::string pattern = base + "/tbxk-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("cannot make the scratch directory");
    }
    scratch = pattern;
    sandbox = scratch + "/s";
    if (mkdir(sandbox.c_str(), 0700) != 0) {
        fail("cannot make the sandbox");
    }
    spit(scratch + "/" + SENTINEL, SENTINEL_TEXT);
    std::atexit(remove_sandbox);
    // The stand-ins: a shell command does nothing, printed pages stay in the sandbox.
    setenv("COMSPEC", "/bin/true", 1);
    setenv("TBX_PRINTER", (sandbox + "/PRINTER.OUT").c_str(), 1);
    unsetenv("TBX_TRANSCRIPT");
    // The models: plain scripted runs with either answer.
    if (run_program(KEYS_YES) != 0) {
        fail("the scripted run with Y failed");
    }
    repaired_yes = read_database();
    if (run_program(KEYS_NO) != 0) {
        fail("the scripted run with N failed");
    }
    repaired_no = read_database();
    if (same(repaired_yes, original) || same(repaired_no, original) ||
        same(repaired_yes, repaired_no)) {
        fail("the models do not tell the outcomes apart");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (set_up(), true);
    (void)ready;
    if (size > MAX_KEY_TEXT) {
        return -1;
    }
    // The key text ends at a NUL byte, as a C string would.
    std::string keys(reinterpret_cast<const char*>(data),
                     strnlen(reinterpret_cast<const char*>(data), size));
    if (run_program(keys.c_str()) != 0) {
        fail("the exit status is not 0");
    }
    Files after = read_database();
    Files cancelled = original;
    cancelled.has_index = false;
    if (after.header != original.header) {
        fail("the header changed");
    }
    if (!same(after, original) && !same(after, cancelled) && !same(after, repaired_yes) &&
        !same(after, repaired_no)) {
        fail("the data and index files are no outcome of a run");
    }
    if (!outside_untouched()) {
        fail("something beside the sandbox changed");
    }
    return 0;
}
