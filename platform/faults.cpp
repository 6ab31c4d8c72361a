// Fault injection for tests: see faults.h.
//
// State: the armed plan (nth 0 when none), the operations counted per kind, and whether the
// fault has struck. fault_check() is the only caller of the plan; the counts restart with
// every arming so that "the nth write" means the nth from then on.
#include "platform/faults.h"

#include <unistd.h>

namespace {

struct FaultState {
    FaultPlan plan;               // armed fault; plan.nth 0 when none
    long counts[FAULT_OP_KINDS];  // operations of each kind so far
    bool struck;                  // the armed fault has struck
};

FaultState faults{};

}  // namespace

void arm_fault(const FaultPlan& plan) {
    faults = FaultState{};
    faults.plan = plan;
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

void reset_faults() {
    faults = FaultState{};
}
