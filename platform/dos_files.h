// DOS file services on a Unix file system.
//
// Handles are small numbers as DOS gives them: 0 to 4 are the standard handles (0 to 2 read
// and write the process's standard streams; 3 and 4 accept nothing) and are never closed;
// files opened here get FIRST_FILE_HANDLE (5) and up, at most MAX_OPEN_FILES at a time.
//
// Names are DOS names: an optional drive ("C:"), components separated by "\" or "/". Drive C:
// is the Unix root; another drive X: exists only while the environment variable TBX_DRIVE_X
// names a directory, which is then its root. A name without a drive, or a drive-relative name
// on C:, starts at the Unix working directory. Every component is matched against the existing
// directory entries without regard to case, an exact match first. A file that does not exist
// yet and is created takes the spelling of an existing file with the same base name
// (CLIENTS.INX beside clients.dta becomes clients.inx).
//
// Errors: operations return -1 (or false, or a null) on failure and keep the errno of the
// failure; dos_last_error() and dos_error_text() report it until the next failure.
//
// Every read, write, seek, set-length, rename and sync of a file goes through one internal
// place (the file operation gate in dos_files.cpp).
#pragma once

#include <cstdint>

constexpr int FIRST_FILE_HANDLE = 5;
constexpr int MAX_OPEN_FILES = 32;
constexpr int DOS_NAME_SIZE = 13;    // bytes of an 8.3 name: 8 + dot + 3 + terminator
constexpr int MAX_UNIX_PATH = 4096;  // bytes of a Unix path, terminator included
constexpr int MAX_DOS_PATH = 260;    // bytes of a DOS name this layer writes, terminator included

// Open modes of dos_open. DOS_TEXT may be added to DOS_READ_ONLY: reads then turn CR LF into
// LF and end the file at the first Ctrl-Z (byte 26), as the DOS runtime's text mode did.
// DOS_OWN_FILE may be added to any: the name must be the file itself, never a symbolic link
// (for files of the program's own, such as a journal).
constexpr int DOS_READ_ONLY = 0;
constexpr int DOS_WRITE_ONLY = 1;
constexpr int DOS_READ_WRITE = 2;
constexpr int DOS_TEXT = 0x100;
constexpr int DOS_OWN_FILE = 0x200;

// Origins of dos_seek.
constexpr int DOS_SEEK_SET = 0;
constexpr int DOS_SEEK_CUR = 1;
constexpr int DOS_SEEK_END = 2;

// Opens an existing file. Returns its handle, or -1.
int dos_open(const char* dos_name, int mode);
// The same for a name already mapped to its Unix path (dos_unix_path), so that a caller that
// opens one file often maps its name once.
int dos_open_path(const char* unix_path, int mode);
// Creates a file or empties an existing one, open for reading and writing. A symbolic link
// of another user is followed only to a file of that user (errno EACCES otherwise), so a
// link planted by one user never empties another's file. Returns the handle, or -1.
int dos_create(const char* dos_name);
// Creates a file of the program's own (a temporary file): exclusively and never through a
// symbolic link; a file or link left under the name by a run that was stopped is removed
// first. Returns the handle, or -1.
int dos_create_new(const char* dos_name);
// Gives the open file the permission bits and the owner of the file dos_name names (a link
// followed). Returns 0, or -1 when either cannot be given (another user's file).
int dos_copy_mode(int handle, const char* dos_name);
// Opens a file named by its Unix path (as a command line names it, no DOS name mapping) for
// appending, creating it when missing, as the other files here are opened: a plain file,
// or a pipe that a process reads (one that none reads fails at once with ENXIO, never
// waits); anything else fails with EISDIR. A symbolic link of another user is followed only
// to an existing file of that user (EACCES otherwise), as dos_create follows one. A plain
// file is open for reading too (dos_read_at) where this process may read it. Returns its
// handle, or -1.
int dos_open_append(const char* unix_path);
// Returns the bytes read (0 at the end of the file), or -1. From a file fewer than count
// bytes come only where the file ends.
int dos_read(int handle, void* buffer, int count);
// Reads at offset without using or moving the handle's position, for files opened without
// DOS_TEXT. Returns the bytes read (0 at or beyond the end of the file), or -1.
int dos_read_at(int handle, void* buffer, int count, long offset);
// Returns the bytes written, or -1. A short count means the disk is full (errno ENOSPC).
int dos_write(int handle, const void* buffer, int count);
// Writes at offset without using or moving the handle's position. Returns as dos_write.
int dos_write_at(int handle, const void* buffer, int count, long offset);
// Returns the new position from the start of the file, or -1.
long dos_seek(int handle, long offset, int origin);
// Returns the file's length in bytes, or -1; the position is unchanged.
long dos_file_size(int handle);
// Cuts or extends the file to length bytes. Returns 0 or -1.
int dos_set_length(int handle, long length);
// Writes the file's data through to the disk. Returns 0 or -1.
int dos_sync(int handle);
// The same for the file's bytes and what is needed to read them back (its length, where its
// blocks lie), not its times: cheaper where the file's blocks stay where they are.
int dos_sync_data(int handle);
// True when the handle is open on a character device (a terminal), as DOS's device query
// reported it.
bool dos_is_device(int handle);
// Reserves room on the disk for the file's first length bytes without changing its length,
// so that writing them later finds its blocks ready; dos_set_length gives back what lies
// behind the length it sets. Advice only: nothing to report.
void dos_reserve(int handle, long length);
// Starts writing the file's bytes [offset, offset + length) to the disk without waiting, so
// that a later dos_sync has less left to do. Advice only: nothing to report.
void dos_write_behind(int handle, long offset, long length);
// The system may forget the cached bytes [offset, offset + length) of the file, which will
// not be read again. Advice only.
void dos_forget_cached(int handle, long offset, long length);
// Returns 0 or -1. Closing a standard handle (0 to 4) does nothing and succeeds.
int dos_close(int handle);
// Closes a handle whose last close frees a large file no longer named (a data file that a
// new one replaced): the freeing is left to a process of its own that holds nothing else, so
// the program goes on at once. Returns 0 or -1.
int dos_close_behind(int handle);
// Returns 0 or -1.
int dos_delete(const char* dos_name);
// Renames (and may move) a file; the new name follows the spelling rule of created files.
// Returns 0 or -1.
int dos_rename(const char* old_name, const char* new_name);
// True when the name is an existing regular file that this process may read.
bool dos_readable(const char* dos_name);

// --- Files named by their Unix path ----------------------------------------------------------
// For what a command line names as a Unix path (an output file), with no DOS name mapping.

// Creates a file exclusively and never through a symbolic link, open for reading and
// writing; a file or link left under the name by a run that was stopped is removed first.
// Returns the handle, or -1.
int dos_create_path_new(const char* unix_path);
// Gives from the name to as well. replace: to is replaced when it exists (a rename);
// otherwise it must not exist (errno EEXIST) and from keeps its name too. Returns 0 or -1.
int dos_name_path(const char* from, const char* to, bool replace);
// Removes the name. Returns 0 or -1.
int dos_delete_path(const char* unix_path);
// True when something (a file, a directory, a link) stands under the name.
bool dos_path_exists(const char* unix_path);

// Turns a DOS name into the Unix path it stands for. creating: the name is about to be
// created, so a missing last component takes the spelling of a same-named existing file.
// Returns false (errno ENOENT for an unknown drive, ENAMETOOLONG) when it cannot.
bool dos_unix_path(const char* dos_name, bool creating, char* unix_path, int size);

// --- Locks ----------------------------------------------------------------------------------
// Advisory locks on a whole file, held by the open a handle stands for (flock): every process
// that takes one through its own open of the same file meets it; they end when the handle is
// closed. Returns 0, or -1 (errno EWOULDBLOCK when another open holds a conflicting lock).
int dos_lock(int handle, bool exclusive);
// The process holding a lock on the file that handle is open on, as the system lists its
// locks, or 0 when it cannot be told.
int dos_lock_holder(int handle);
// True when handle is open on the very file that dos_name stands for now.
bool dos_same_file(int handle, const char* dos_name);
// Which file a handle is open on: the same two numbers only for the same file, whatever
// names it has, for as long as it exists.
struct DosFileIdentity {
    uint64_t device;  // the file system that holds it
    uint64_t inode;   // the file within it
};
// Returns false (errno set) when the handle is not open.
bool dos_file_identity(int handle, DosFileIdentity* identity);
// Bytes this process may still write on the disk that holds dos_name (a file or directory),
// as DOS's disk free space call reported them; -1 when it cannot be found out.
long dos_disk_free(const char* dos_name);

// What tells one state of a file from another: the file itself, its length and when its
// bytes last changed. A write changes the time, a replacement by another file the number.
struct DosFileStamp {
    uint64_t device = 0;   // the file system's number
    uint64_t inode = 0;    // the file's number in it
    long size = 0;         // bytes
    int64_t modified = 0;  // last change of its bytes: seconds since 1970 (UTC)
    long modified_ns = 0;  // and nanoseconds
    bool recent = false;   // that change is less than DOS_STAMP_SETTLED_SECONDS old (or
                           // in the future): a later write may fall in the same tick
};
constexpr int DOS_STAMP_SETTLED_SECONDS = 2;
// The stamp of the file dos_name stands for (a link followed). Returns 0, or -1.
int dos_file_stamp(const char* dos_name, DosFileStamp* stamp);
// The stamp of the file handle is open on. Returns 0, or -1.
int dos_handle_stamp(int handle, DosFileStamp* stamp);
// True when both are the same file with the same length and time of change.
bool dos_same_stamp(const DosFileStamp& a, const DosFileStamp& b);

// --- Directory search ------------------------------------------------------------------------
// Attributes as DOS reports them. Plain files are always found; directories only when the
// search asks for DOS_ATTR_DIRECTORY. Names that do not fit 8.3 are never listed, nor "." and
// "..". Names are reported in upper case, in ascending order.
constexpr uint8_t DOS_ATTR_READ_ONLY = 0x01;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

// The disk transfer area of a search: the entry found and what find next needs to go on.
struct DosFindData {
    char name[DOS_NAME_SIZE];       // 8.3 name found, upper case, terminated
    uint8_t attributes;             // DOS_ATTR_* of the entry
    uint32_t size;                  // length in bytes (0 for a directory; capped at 2^32 - 1)
    uint16_t date;                  // DOS packed date: (year - 1980) << 9 | month << 5 | day
    uint16_t time;                  // DOS packed time: hour << 11 | minute << 5 | second / 2
    char directory[MAX_UNIX_PATH];  // Unix directory searched
    char pattern[DOS_NAME_SIZE];    // the 8.3 pattern, upper case
    uint8_t search_attributes;      // attributes asked for
};

// pattern: a DOS name whose last component may hold "*" and "?" (C:\DATA\*.HDR). Returns 0
// with the first entry in found, or -1 (errno ENOENT when nothing matches).
int dos_find_first(const char* pattern, uint8_t attributes, DosFindData* found);
// Returns 0 with the next entry in found, or -1 (errno ENOENT when there is none left).
int dos_find_next(DosFindData* found);

// --- Drive, directory, system ----------------------------------------------------------------
// The current drive as a DOS drive number (0 for A:, 2 for C:). Always C: here.
int dos_current_drive();
// True for C:, and for X: while TBX_DRIVE_X names a directory.
bool dos_drive_exists(char letter);
// An absolute Unix path in DOS form on drive C:, with backslashes (/tmp/db gives C:\TMP\DB,
// / gives C:\); each component in upper case (upper) or spelt as given. Returns 0, or -1
// (errno EINVAL) when that form would name another file: a component holds a backslash, or
// in upper case it is taken for another entry of its directory (db beside DB); ERANGE when
// it does not fit.
int dos_name_of_path(const char* unix_path, bool upper, char* buffer, int size);
// The current directory with its drive, in upper case (dos_name_of_path). Returns 0, or -1
// when it cannot be found out, has no exact DOS form (EINVAL) or does not fit.
int dos_current_directory(char* buffer, int size);
// The program's own path in DOS form (C:\usr\bin\tbxmend), spelt as on disk so that it names
// the file exactly. Returns 0, or -1 as dos_name_of_path.
int dos_program_path(char* buffer, int size);

struct DosVersion {
    int major;  // 5
    int minor;  // 0
};
DosVersion dos_version();
// This process's number, as dos_lock_holder reports a holder.
int dos_process_id();
// The name of the program that process pid runs (as the system lists it, at most size - 1
// characters), or "" when it cannot be told.
void dos_process_name(int pid, char* name, int size);

struct DosDateTime {
    int year;         // 1980 and later
    int month;        // 1 to 12
    int day;          // 1 to 31
    int day_of_week;  // 0 Sunday to 6 Saturday
    int hour;         // 0 to 23
    int minute;       // 0 to 59
    int second;       // 0 to 59
    int hundredths;   // 0 to 99
};
// The local date and time (or the fixed one a test set).
DosDateTime dos_date_time();
// Tests: every later dos_date_time() returns *fixed; null goes back to the system clock.
void dos_fix_date_time(const DosDateTime* fixed);

// --- Errors ---------------------------------------------------------------------------------
// The errno of the last failed operation of this module (0 when none failed).
int dos_last_error();
// The system's description of that error (strerror).
const char* dos_error_text();

// Closes every file opened here, forgets the last error and the fixed clock.
void reset_dos_files();
