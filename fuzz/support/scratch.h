// What every fuzz target shares: a private scratch directory for the files an input is
// turned into, and a clean emulated machine for each input.
//
// The directory is made on first use under $TMPDIR (else /tmp), one per process, and
// removed with everything in it when the process exits normally, so targets leave nothing
// behind and never depend on the current directory. Files are named by their plain name
// inside it; fuzz_dos_name gives the DOS name through which the code under test opens them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int FUZZ_NAME_MAX = 512;  // bytes of a path these helpers build

// The scratch directory's Unix path (no trailing "/").
const char* fuzz_dir();
// "C:" + the scratch directory in DOS form + "\" + file (file may be empty: the directory
// with its trailing backslash).
void fuzz_dos_name(const char* file, char* out, int size);
// Writes size bytes as the file (created or emptied). Aborts when it cannot: a target that
// cannot set up its input tests nothing.
void fuzz_write_file(const char* file, const uint8_t* data, size_t size);
void fuzz_remove_file(const char* file);
// Removes every file in the scratch directory.
void fuzz_clear_dir();

// Resets the emulated PC, the file layer and the backend: virtual clock, a fixed date (30 June
// 1989, noon), headless backend without keys (every wait for a key gets Ctrl-Break at once),
// no cancel request.
void fuzz_reset_platform();

// Splits data at the first occurrence of the separator: the part in front goes to head,
// the rest to tail. Without the separator the whole input is the head and the tail empty.
struct FuzzPart {
    const uint8_t* data;
    size_t size;
};
void fuzz_split(const uint8_t* data, size_t size, const char* separator, FuzzPart& head,
                FuzzPart& tail);
