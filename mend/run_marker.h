// The run marker: a small file beside the data file (its real name + RUN_MARKER_SUFFIX) that
// stands while a repair may leave the database's files half done, and is removed when the
// run ends in any way but a kill. It names the backups the run has made. A run that finds a
// marker follows a run that was killed: it takes that run's backups, which hold the files as
// they were before it, for its own, and backs up nothing that run may have left half done.
//
// Only a run that keeps backups writes the marker (a rerun after any other killed run
// finishes or repeats its work as it is); it is written and put on disk, its directory
// entry too, before the index is created, and a data backup made later is added to it
// before the data file is first changed. Before its first change, too, every run that
// needs a new file (a new data file or journal, a backup, an index that is not there) makes
// sure it can create one beside the data file: where it cannot, it is refused before
// anything is changed.
//
// Lines: "TBXRUN1", "backups yes|no", then "index-backup NAME", "index" (the index is being
// rewritten) and "data-backup NAME" as they come.
#pragma once

#include "mend/context.h"

inline constexpr char RUN_MARKER_SUFFIX[] = ".tbxmend-run";

// Takes over what a killed run's marker says: its backups, and which files not to back up.
void take_over_killed_run(RepairRun& run);
// Before the index is rewritten: writes the marker, or for a run without backups makes sure
// it can create the files it needs. Returns 0, or RECORD_FAILED (reported).
int mark_run(RepairRun& run);
// Adds the data file's backup, just made, to the marker.
int mark_data_backup(RepairRun& run);
// The run ends: the marker goes.
void remove_run_marker(RepairRun& run);
