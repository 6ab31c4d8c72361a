// The run marker: see run_marker.h.
#include "mend/run_marker.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_replace.h"

namespace {

constexpr char MAGIC[] = "TBXRUN1";
constexpr int MARKER_MAX = 3 * MAX_RUN_NAME + 64;  // the longest marker's bytes

bool marker_name(const RepairRun& run, char* name, int size) {
    char real[MAX_RUN_NAME];
    if (!real_file_name(run.files.data_name, real, sizeof real)) {
        return false;
    }
    int n = std::snprintf(name, static_cast<size_t>(size), "%s%s", real, RUN_MARKER_SUFFIX);
    return n > 0 && n < size;
}

// The marker's text for what the run has done so far.
std::string marker_text(const RepairRun& run) {
    const RunFindings& f = run.findings;
    std::string text =
        std::string(MAGIC) + "\nbackups " + (run.options.keep_backups ? "yes" : "no") + "\n";
    if (f.index_backup[0] != '\0') {
        text += std::string("index-backup ") + f.index_backup + "\n";
    }
    text += "index\n";
    if (f.data_backup[0] != '\0') {
        text += std::string("data-backup ") + f.data_backup + "\n";
    }
    return text;
}

// The marker written whole at handle and on disk. Returns 0, or -1.
int write_marker(RepairRun& run, int handle) {
    std::string text = marker_text(run);
    int length = static_cast<int>(text.size());
    return dos_seek(handle, 0, DOS_SEEK_SET) == 0 &&
                   dos_write(handle, text.data(), length) == length &&
                   dos_set_length(handle, length) == 0 && dos_sync(handle) == 0
               ? 0
               : -1;
}

// The text after "key " on a line of the marker, or "".
std::string line_value(const std::string& text, const char* key) {
    std::string start = std::string("\n") + key + " ";
    size_t at = text.find(start);
    if (at == std::string::npos) {
        return "";
    }
    at += start.size();
    return text.substr(at, text.find('\n', at) - at);
}

// A run needs no new file when it removes no record, keeps no backup and rewrites an index
// that is there: all its changes are in place.
bool needs_new_files(const RepairRun& run) {
    return run.options.remove_deleted || run.options.keep_backups ||
           !dos_readable(run.files.index_name);
}

}  // namespace

void take_over_killed_run(RepairRun& run) {
    char name[MAX_RUN_NAME];
    int handle =
        marker_name(run, name, sizeof name) ? dos_open(name, DOS_READ_ONLY | DOS_OWN_FILE) : -1;
    if (handle < 0) {
        return;
    }
    char bytes[MARKER_MAX];
    int got = dos_read(handle, bytes, sizeof bytes - 1);
    dos_close(handle);
    std::string text(bytes, got > 0 ? static_cast<size_t>(got) : 0);
    if (text.rfind(MAGIC, 0) != 0) {
        return;  // not a marker of this layout: the rerun makes its own
    }
    RunFindings& f = run.findings;
    f.backups_inherited = true;
    bool backed_up = line_value(text, "backups") == "yes";
    std::snprintf(f.index_backup, sizeof f.index_backup, "%s",
                  line_value(text, "index-backup").c_str());
    std::snprintf(f.data_backup, sizeof f.data_backup, "%s",
                  line_value(text, "data-backup").c_str());
    f.index_half_done = text.find("\nindex\n") != std::string::npos;
    // A run that kept backups backed the data file up before its first change of it.
    f.data_half_done = !backed_up && f.data_backup[0] == '\0';
}

namespace {

// A run that needs new files tries to make one, so that it never starts what it cannot
// finish; the file goes at once.
int probe_creation(RepairRun& run, const char* name) {
    if (!needs_new_files(run)) {
        return 0;
    }
    int handle = dos_create_new(name);
    if (handle < 0) {
        return report_failure(run, {Problem::CannotCreate});
    }
    dos_close(handle);
    dos_delete(name);
    return 0;
}

}  // namespace

int mark_run(RepairRun& run) {
    char name[MAX_RUN_NAME];
    if (!marker_name(run, name, sizeof name)) {
        return report_failure(run, {Problem::CannotCreate});
    }
    // Only backups need the marker: the rest a rerun finishes or repeats as it is.
    if (!run.options.keep_backups) {
        return probe_creation(run, name);
    }
    int handle = dos_create_new(name);
    if (handle < 0) {
        return report_failure(run, {Problem::CannotCreate});
    }
    run.findings.marked = true;
    int written = write_marker(run, handle);
    dos_close(handle);
    if (written != 0 || sync_directory(name) != 0) {
        return report_io_failure(run, Problem::WriteFailed, EIO);
    }
    return 0;
}

int mark_data_backup(RepairRun& run) {
    char name[MAX_RUN_NAME];
    if (!run.findings.marked || !marker_name(run, name, sizeof name)) {
        return 0;
    }
    int handle = dos_open(name, DOS_READ_WRITE | DOS_OWN_FILE);
    int result = handle >= 0 ? write_marker(run, handle) : -1;
    if (handle >= 0) {
        dos_close(handle);
    }
    return result == 0 ? 0 : report_io_failure(run, Problem::WriteFailed, EIO);
}

void remove_run_marker(RepairRun& run) {
    char name[MAX_RUN_NAME];
    if (run.findings.marked && marker_name(run, name, sizeof name)) {
        dos_delete(name);
    }
    run.findings.marked = false;
}
