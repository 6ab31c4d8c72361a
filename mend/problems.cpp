// The problem table: see problems.h.
#include "mend/problems.h"

#include <cstring>

#include "dbfiles/records.h"
#include "mend/context.h"
#include "platform/dos_files.h"

namespace {

// Each row below carries exactly one of these two flags; PROBLEM_REASON and PROBLEM_NAMED are
// added to it where problem_notice has to append something to the fixed text.
constexpr unsigned FOUND = PROBLEM_FINDING;
constexpr unsigned FAILED = PROBLEM_FAILURE;
constexpr size_t NOTICE_MAX = 80;  // characters a notice holds

// In the order of Problem.
constexpr ProblemInfo PROBLEMS[] = {
    {Problem::Backslash, "backslash", "", FOUND},
    {Problem::ControlBytes, "control", "", FOUND},
    {Problem::CarriageReturn, "carriage-return", "", FOUND},
    {Problem::Deleted, "deleted", "", FOUND},
    {Problem::EndMarker, "end-marker", "", FOUND},
    {Problem::Cut, "cut", "", FOUND},
    {Problem::Index, "index", "", FOUND},
    {Problem::Discarded, "discarded", "", FOUND},
    {Problem::StaleNewFile, "stale-new-file", "", FOUND},
    {Problem::Realign, "realign", "", FOUND},
    {Problem::ReadFailed, "read-failed", "Error reading disk|", FAILED | PROBLEM_REASON},
    {Problem::WriteFailed, "write-failed", "Error writing on disk|", FAILED | PROBLEM_REASON},
    {Problem::CannotOpen, "cannot-open", "Can't open ", FAILED | PROBLEM_NAMED},
    {Problem::NoMemory, "no-memory", "Not enough RAM for|this operation", FAILED},
    {Problem::IndexNotSaved, "index-not-saved", "Problem saving .INX file", FAILED},
    {Problem::DataNotSaved, "data-not-saved", "Problem saving .DTA file", FAILED},
    {Problem::DataBackupFailed, "data-backup-failed", "Cannot keep a backup of|the .DTA file",
     FAILED},
    {Problem::IndexBackupFailed, "index-backup-failed", "Cannot keep a backup of|the .INX file",
     FAILED},
    {Problem::OverFileFailed, "over-file-failed",
     "Cannot keep the records behind|the 65533rd in a file of their own", FAILED},
    {Problem::BehindEndFailed, "behind-end-failed",
     "Cannot keep the records behind|the end marker in a file of their own", FAILED},
    {Problem::JournalMismatch, "journal-mismatch",
     "The interrupted repair's journal|does not match the data file", FAILED},
    {Problem::JournalKept, "journal-kept", "It is kept, not applied:|", FAILED | PROBLEM_NAMED},
    {Problem::JournalUnfinished, "journal-unfinished",
     "An interrupted repair must be|finished: run TBXMEND again", FAILED},
    {Problem::DataChanged, "data-changed", "Another program changed|the data file", FAILED},
    {Problem::CannotCreate, "cannot-create", "Cannot create files beside|the data file", FAILED},
    {Problem::CannotRealign, "cannot-realign",
     "Shifted records found: no new|data file can be made for them", FAILED},
};
// This catches a missing or surplus row but not two rows swapped, which would give a problem
// another one's code, notice and flags.
static_assert(sizeof PROBLEMS / sizeof PROBLEMS[0] == PROBLEM_COUNT);

}  // namespace

// The enum value is the row number and is not range-checked, so a new Problem needs its row at the
// same position in the table.
const ProblemInfo& problem_info(Problem problem) {
    return PROBLEMS[static_cast<int>(problem)];
}

const char* problem_code(Problem problem) {
    return problem_info(problem).code;
}

// Builds the text in a fixed order: the table's notice, then the system's reason, then the file
// name, each only when the flags ask for it.
std::string problem_notice(const Failure& failure) {
    const ProblemInfo& info = problem_info(failure.problem);
    std::string text = info.notice;
    if ((info.flags & PROBLEM_REASON) != 0) {
        text += std::strerror(failure.error);
    }
    // Without a name the notice ends after its fixed text.
    if ((info.flags & PROBLEM_NAMED) != 0 && failure.name != nullptr) {
        text += failure.name;
    }
    // The journal's whole path is kept for the command line; a box shows what fits.
    if (failure.problem != Problem::JournalKept && text.size() > NOTICE_MAX) {
        // The tail is lost: "Can't open " takes 11 of the 80 characters, so 69 remain for the
        // name.
        text.resize(NOTICE_MAX);
    }
    return text;
}

// The finding is reported and data_changed set in a check too; only the return value tells the
// caller whether to write, as write_end_markers does before put_end.
bool fix_problem(RepairRun& run, const Finding& finding) {
    // These three leave data_changed alone; a differing index entry is noted by compare_entry in
    // index_changed instead.
    if (finding.problem != Problem::Index && finding.problem != Problem::Discarded &&
        finding.problem != Problem::StaleNewFile) {
        run.findings.data_changed = true;
    }
    run.reporter->finding(run, finding);
    return !run.options.check_only;
}

// Returns the code so that a caller can report and stop in one statement.
int report_failure(RepairRun& run, const Failure& failure) {
    run.reporter->failure(run, failure);
    return RECORD_FAILED;
}

// Wraps a record call: the result passes through unchanged, and a failure recorded for it is shown
// on the way.
int reported(RepairRun& run, int result) {
    if (result == 0) {
        return 0;
    }
    RecordFailure failure = take_record_failure();
    if (failure.op != RecordOp::None) {
        // Every operation other than a read counts as a failed write.
        Problem problem = failure.op == RecordOp::Read ? Problem::ReadFailed : Problem::WriteFailed;
        run.reporter->failure(run, {problem, failure.error, nullptr});
    }
    return result;
}

int report_io_failure(RepairRun& run, Problem problem, int fallback) {
    // A short read may leave no system error, so read_tail passes EIO; with 0 the notice would
    // give a reason that names no error.
    int error = dos_last_error() != 0 ? dos_last_error() : fallback;
    return report_failure(run, {problem, error, nullptr});
}
