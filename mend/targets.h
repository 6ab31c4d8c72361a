// The record targets (mend/record_target.h) and the work behind them: the backup a first
// change in place makes, the new data file built beside the old one and put in its place,
// and the records moved forward inside the data file in journal steps (mend/journal.h).
//
// The handles are the run's files: new_data_handle while a new file is built, moving_handle
// while records move in place. Results are 0 or RECORD_FAILED (reported).
#pragma once

#include <cstdint>
#include <memory>

#include "mend/context.h"

// The target a run starts with: a check, or the data file in place (where repairs wait
// while deleted records are to be removed).
std::unique_ptr<RecordTarget> first_target(const RepairRun& run);
// Records move in place from place on, for a run that goes on from a journal: the run's
// target becomes the moving one.
int resume_moving(RepairRun& run, uint32_t place);
