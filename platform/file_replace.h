// Replacing a file safely: a new version is written beside the file under a temporary name,
// made durable, and renamed over it, so the file is at every moment either wholly the old
// version or wholly the new one.
//
// Names are DOS names as platform/dos_files.h takes them. A file that is a symbolic link is
// replaced at its target, so the link stays. The temporary name is the real file's name with
// REPLACEMENT_SUFFIX behind it; it never fits 8.3, so directory listings never show it.
#pragma once

inline constexpr char REPLACEMENT_SUFFIX[] = ".tbxmend-new";
// A copy being made: the backup's name with this behind it until the copy is whole.
inline constexpr char PART_SUFFIX[] = ".tbxmend-part";

// Finds where a replacement of dos_name is built: real_name gets the DOS name of the file
// itself (symbolic links followed), temp_name the temporary name beside it. Returns false
// when no safe copy can be made there: the file is not a regular file, has other hard
// links, or its file system has fewer than needed bytes free.
bool plan_replacement(const char* dos_name, long needed, char* real_name, char* temp_name,
                      int size);
// The DOS name of the file itself that dos_name names (symbolic links followed). False when
// it does not exist or cannot be named.
bool real_file_name(const char* dos_name, char* real_name, int size);
// Creates temp_name for a new version of real_name: exclusively, never through a symbolic
// link (one left by a run that was stopped is removed first), with the permission bits and
// the owner of real_name given to the open file. Returns its handle, or -1 (nothing left
// behind) when it cannot be made so, as for another user's file.
int create_replacement(const char* real_name, const char* temp_name);
// Makes a rename or creation in the directory that holds dos_name durable. Returns 0 or -1.
int sync_directory(const char* dos_name);
// True when the two names are entries of one directory.
bool same_directory(const char* dos_name, const char* other_name);

// --- Numbered backups ------------------------------------------------------------------------
// A backup keeps a file as it was before a change, named as numbered backups are named on
// Unix: the real file's name with ".~N~" behind it, N one more than the highest already
// there (CLIENTS.DTA.~1~, CLIENTS.DTA.~2~, ...). Every backup is on disk, its directory
// entry too, when these return 0.

// Finds the name of the next backup of dos_name (symbolic links followed). Returns false
// when it cannot be found out.
bool next_backup_name(const char* dos_name, char* backup_name, int size);
// Keeps real_name's file as it is now under backup_name, as a second link of the same file;
// the replacement then renamed over real_name leaves the backup the only name of the old
// file. Returns 0, or -1.
int link_backup(const char* real_name, const char* backup_name);
// Copies the file to backup_name, a new file with the original's permission bits, made whole
// and on disk under backup_name + PART_SUFFIX first and only then named backup_name (a part
// a stopped run left is removed). Returns 0, or -1 (nothing is left under either name then).
int copy_backup(const char* dos_name, const char* backup_name);
// The same for the file's bytes from offset on (the part a cut is about to remove).
int copy_file_from(const char* dos_name, long offset, const char* backup_name);
// A copy made before of dos_name's bytes from offset on: copy_name or one of its numbered
// backups (up to MAX_KEPT_COPIES) that holds exactly those bytes. found gets its DOS name.
// A run stopped after making its copy thus makes no second one when it runs again. Parts of
// copies that a stopped run left beside them are removed.
constexpr long MAX_KEPT_COPIES = 1000;
bool find_copy_from(const char* dos_name, long offset, const char* copy_name, char* found,
                    int size);
