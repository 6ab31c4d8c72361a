// The interactive library as a whole (screen/ and input/): one call that puts every module of
// it back to its load-time state, for start-up in tests and for programs that run twice in
// one process. The platform's own state is reset by the platform (reset_pc, reset_dos_files).
#pragma once

void reset_library();
