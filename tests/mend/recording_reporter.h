// A reporter for the engine's tests: it keeps everything the run reports, in order, and
// answers "stop now?" as it is told.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mend/context.h"

struct RecordingReporter : Reporter {
    std::vector<std::string> findings;  // each as "code record offset"
    std::vector<std::string> olds;      // the bytes each finding replaces
    std::vector<std::string> failures;  // each as its notice
    std::vector<Stage> stages;
    std::vector<std::pair<Counter, uint32_t>> counts;
    StopRequest answer = StopRequest::None;  // to every poll
    int polls = 0;
    std::function<void()> at_first_poll;  // what another program does meanwhile

    void finding(const RepairRun&, const Finding& f) override {
        findings.push_back(std::string(problem_code(f.problem)) + " " + std::to_string(f.record) +
                           " " + std::to_string(f.offset));
        olds.emplace_back(f.old_bytes != nullptr ? f.old_bytes : "",
                          static_cast<size_t>(f.old_bytes != nullptr ? f.old_length : 0));
    }
    void failure(const RepairRun&, const Failure& f) override {
        failures.push_back(problem_notice(f));
    }
    void stage(const RepairRun&, Stage s) override { stages.push_back(s); }
    void count(const RepairRun&, Counter c, uint32_t value) override {
        counts.emplace_back(c, value);
    }
    StopRequest poll_stop(const RepairRun&) override {
        if (polls == 0 && at_first_poll) {
            at_first_poll();
        }
        ++polls;
        return answer;
    }
    // The values counter took, in order.
    std::vector<uint32_t> values(Counter counter) const {
        std::vector<uint32_t> out;
        for (const auto& [c, v] : counts) {
            if (c == counter) {
                out.push_back(v);
            }
        }
        return out;
    }
    // All failures in one text.
    std::string failure_text() const {
        std::string all;
        for (const std::string& f : failures) {
            all += f + "\n";
        }
        return all;
    }
};
