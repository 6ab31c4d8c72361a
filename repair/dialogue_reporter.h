// The dialogue's reporter: the repair as the full-screen program shows it. A failure is a
// notice box, the stages and counts are the progress screen (repair/progress.h), and
// between records the keyboard is looked at for Esc, Ctrl-C and Ctrl-Break, and the
// process for a cancel signal. Findings are not shown (the change log hears them).
#pragma once

#include "mend/reporter.h"

class DialogueReporter : public Reporter {
  public:
    void finding(const RepairRun&, const Finding&) override {}
    void failure(const RepairRun& run, const Failure& failure) override;
    void stage(const RepairRun& run, Stage stage) override;
    void count(const RepairRun& run, Counter counter, uint32_t value) override;
    StopRequest poll_stop(const RepairRun& run) override;
};

// Looks for Esc, Ctrl-C or Ctrl-Break typed, and for a cancel signal, without waiting.
StopRequest poll_cancel();
