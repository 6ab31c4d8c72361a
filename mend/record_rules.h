// The rules of a sound record and of its repair, and the findings a repair makes: a sound
// record holds no character below 32 but its last, a carriage return, and does not begin
// with a backslash (the end marker). A repair turns control characters before the last into
// blanks, a leading backslash into "@" and the last character into a carriage return.
#pragma once

#include <cstdint>

struct RepairRun;

// True when the record of length characters needs no repair.
bool record_is_sound(const char* record, int length);
// Repairs a record of length characters in place. Returns 1 when anything had to change,
// else 0.
int repair_record(char* record, int length);
// One finding for each run of changed bytes of one kind between the record as read
// (run.old_record) and as repaired (run.record), record number of the source.
void note_repair(RepairRun& run, uint32_t number);
