// Fault injection for tests: see faults.h.
//
// State: the armed plan (nth 0 when none), the operations counted per kind, and whether the
// fault has struck. fault_check() is the only caller of the plan; the counts restart with
// every arming so that "the nth write" means the nth from then on.
#include "platform/faults.h"

#include <unistd.h>

#include <cerrno>

namespace {

struct FaultState {
    FaultPlan plan;               // armed fault; plan.nth 0 when none
    long counts[FAULT_OP_KINDS];  // operations of each kind so far
    bool struck;                  // the armed fault has struck
    long room;                    // limit_disk_room: bytes of room left, or -1 for no limit
};

FaultState faults{{}, {}, false, -1};

}  // namespace

void arm_fault(const FaultPlan& plan) {
    long room = faults.room;
    faults = FaultState{};
    faults.plan = plan;
    faults.room = room;
}

void arm_fault(FaultOp op, long nth, int error) {
    FaultPlan plan;
    plan.op = op;
    plan.nth = nth;
    plan.error = error;
    arm_fault(plan);
}

long fault_op_count(FaultOp op) {
    return faults.counts[static_cast<int>(op)];
}

bool fault_struck() {
    return faults.struck;
}

int fault_check(FaultOp op) {
    long n = ++faults.counts[static_cast<int>(op)];
    const FaultPlan& plan = faults.plan;
    if (plan.nth <= 0 || plan.op != op || n < plan.nth) {
        return 0;
    }
    if (n > plan.nth && !plan.persistent) {
        return 0;
    }
    faults.struck = true;
    if (plan.action == FaultAction::Exit) {
        _exit(plan.exit_status);
    }
    return plan.error;
}

void limit_disk_room(long bytes) {
    faults.room = bytes < 0 ? -1 : bytes;
}

long disk_room_left() {
    return faults.room;
}

int fault_take_room(long growth) {
    if (faults.room < 0 || growth <= 0) {
        return 0;
    }
    if (growth > faults.room) {
        return ENOSPC;
    }
    faults.room -= growth;
    return 0;
}

void reset_faults() {
    faults = FaultState{};
    faults.room = -1;
}
