// A clean tbxmend process for each fuzz input: every module of the application back at its
// load-time state, the platform reset (fuzz/support/scratch.h), the display started and
// the start-up colours of the repair flow set.
#pragma once

void fuzz_reset_application();
