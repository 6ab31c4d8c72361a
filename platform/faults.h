// Fault injection for tests: makes a chosen file operation fail, or ends the process there.
//
// The file operation gate of dos_files.cpp asks fault_check() before every read, write,
// seek, set-length, rename and sync of a file (the standard handles 0 to 2 are not
// counted). Operations are counted per kind from the last reset_faults() or arm_fault();
// the armed fault strikes at the nth operation of its kind (1 = the next one):
//   FaultAction::Fail  the operation does nothing and fails with the chosen errno; with
//                      persistent set every later one of the kind fails too (a full disk);
//   FaultAction::Exit  the process ends there at once with _exit(status), as a killed
//                      program would (run it in a forked child).
// Beside the armed fault, a test can make the disk nearly full (limit_disk_room): growing a
// file then takes room, and an operation that needs more than is left fails with ENOSPC.
// Nothing is armed at load time, and then the gate behaves as if this module were absent.
#pragma once

enum class FaultOp { Read, Write, Seek, SetLength, Rename, Sync, Create };
constexpr int FAULT_OP_KINDS = 7;

enum class FaultAction { Fail, Exit };

struct FaultPlan {
    FaultOp op = FaultOp::Write;             // the kind of operation that fails
    long nth = 0;                            // which one of that kind, from 1; 0 arms nothing
    FaultAction action = FaultAction::Fail;  // fail it or end the process
    int error = 0;                           // Fail: the errno it fails with (ENOSPC, EIO)
    bool persistent = false;                 // Fail: every later one of the kind fails too
    int exit_status = 0;                     // Exit: the process's status
};

// Arms plan and starts counting anew.
void arm_fault(const FaultPlan& plan);
// The nth operation of kind op fails with error.
void arm_fault(FaultOp op, long nth, int error);
// Operations of kind op counted since the last arming or reset: a clean run counts how many
// operations a test has to go through.
long fault_op_count(FaultOp op);
// True once the armed fault has struck.
bool fault_struck();

// The gate's question before an operation of kind op: 0 to go on, or the errno to fail with.
// An Exit fault ends the process here.
int fault_check(FaultOp op);

// A disk with bytes of room left: from now on every write or set-length that makes a file
// longer takes the growth out of it (writes inside a file's length take none, and nothing
// gives room back), and one that needs more than is left fails with ENOSPC, writing nothing.
// dos_disk_free reports no more than what is left. Lifted by reset_faults().
void limit_disk_room(long bytes);
// The room left, or -1 when no limit is set.
long disk_room_left();
// The gate's question before an operation that makes a file growth bytes longer: 0 to go on
// (the room is taken), or ENOSPC.
int fault_take_room(long growth);

// Disarms, forgets the counts and lifts the room limit.
void reset_faults();
