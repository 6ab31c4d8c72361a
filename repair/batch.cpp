// Many databases in one run: see batch.h.
#include "repair/batch.h"

#include <cstdio>

#include "platform/cancel.h"
#include "platform/jobs.h"
#include "repair/command_line.h"
#include "repair/fix_log.h"

namespace {

// The progress line on standard error: written whole each time, cleared before output.
class ProgressLine {
  public:
    ProgressLine(bool shown, size_t found) : shown_(shown), found_(found) {}
    void show(size_t done, const std::string& name) {
        if (!shown_) {
            return;
        }
        // The carriage return overwrites the line already standing, and the erase sequence after
        // the name removes what a longer name before it would leave.
        std::fprintf(stderr, "\rtbxmend: %zu of %zu done: %s\033[K", done, found_,
                     text_name(name.c_str()).c_str());
        std::fflush(stderr);
        standing_ = true;
    }
    // Writes nothing unless a line stands, so with progress off no escape sequence ever reaches
    // standard error and callers need not check first.
    void clear() {
        if (standing_) {
            std::fputs("\r\033[K", stderr);
            standing_ = false;
        }
    }
    // The work cleared it itself.
    void forget() { standing_ = false; }
    bool standing() const { return standing_; }

  private:
    bool shown_;             // standard error is a terminal and progress was asked for
    size_t found_;           // databases in the run
    bool standing_ = false;  // the line stands on standard error
};

// Works through the list in order and ORs the statuses. A cancel ends the loop, and what is left
// of the list is counted as not reached.
int in_process(const std::vector<std::string>& names, ProgressLine& line,
               const std::function<int(const char*, bool)>& work, BatchTotal& total) {
    int status = 0;
    size_t i = 0;
    for (; i < names.size(); ++i) {
        line.show(i, names[i]);
        // standing() is read after show(), so the work learns whether it must clear a line before
        // it writes.
        int one = work(names[i].c_str(), line.standing());
        line.forget();
        count_status(total, one);
        status |= one;
        if ((status & STATUS_CANCELLED) != 0) {
            // Counts the cancelled database as started. With 5 names and a cancel at index 1, i
            // becomes 2 and 3 are not reached; a loop that runs to its end leaves 0.
            ++i;
            break;  // a signal stops all the work, not one database
        }
    }
    // These never pass through count_status, so they are added to databases here too; otherwise
    // the categories would not add up to it.
    total.databases += names.size() - i;
    total.not_reached += names.size() - i;
    return status;
}

// A child that did not end with a status of its own (it crashed) is an error of its
// database.
int child_status(const std::string& name, const JobOutput& output) {
    if (output.status >= 0) {
        return output.status;
    }
    std::fprintf(stderr, "tbxmend: %s: the job working on it ended by signal %d\n",
                 text_name(name.c_str()).c_str(), output.signal);
    return STATUS_ERROR;
}

}  // namespace

// A status may hold several bits, but the chain counts the database once, under the gravest. A
// repair whose log failed gives 1 | 8 = 9 and counts as an error, not as repaired.
void count_status(BatchTotal& total, int status) {
    ++total.databases;
    if ((status & STATUS_ERROR) != 0) {
        ++total.errors;
    } else if ((status & STATUS_CANCELLED) != 0) {
        ++total.cancelled;
    } else if ((status & STATUS_DAMAGE_LEFT) != 0) {
        ++total.damage_left;
    } else if ((status & STATUS_REPAIRED) != 0) {
        ++total.repaired;
    } else {
        ++total.clean;
    }
}

int run_batch(const std::vector<std::string>& names, const BatchOptions& options,
              const std::function<int(const char*, bool)>& work, BatchTotal& total) {
    ProgressLine line(options.progress, names.size());
    if (options.jobs <= 1 || names.size() <= 1) {
        return in_process(names, line, work, total);
    }
    int status = 0;
    JobHooks hooks;
    // Passes false because the progress line belongs to the parent, which clears it itself before
    // printing a job's output.
    hooks.work = [&](size_t task) { return work(names[task].c_str(), false); };
    hooks.done = [&](size_t task, bool started, JobOutput& output) {
        if (!started) {
            ++total.databases;
            ++total.not_reached;
            return;
        }
        // The line goes first, or the output would start in the middle of it. Flushing standard
        // error before standard output is written keeps the two in order when both go to one
        // terminal.
        line.clear();
        std::fwrite(output.err.data(), 1, output.err.size(), stderr);
        std::fflush(stderr);
        std::fwrite(output.out.data(), 1, output.out.size(), stdout);
        std::fflush(stdout);
        int one = child_status(names[task], output);
        count_status(total, one);
        status |= one;
    };
    hooks.progress = [&](size_t ended, size_t running) {
        // running is an index into names; a value equal to the size names no database, and the
        // line is left as it is.
        if (running < names.size()) {
            line.show(ended, names[running]);
        }
    };
    if (!run_child_jobs(names.size(), options.jobs, hooks)) {
        line.clear();
        std::perror("tbxmend: cannot start a job");
        status |= STATUS_ERROR;
    }
    // A progress call may have drawn the line again after the last output, so it is cleared before
    // the caller prints the total.
    line.clear();
    return status;
}

std::string total_text(const BatchTotal& t) {
    // Seven counts of up to 20 digits and the fixed words need about 230 bytes.
    char text[256];
    std::snprintf(text, sizeof text,
                  "total: %zu databases, %zu clean, %zu repaired, %zu damage left, %zu errors, "
                  "%zu cancelled, %zu not reached\n",
                  t.databases, t.clean, t.repaired, t.damage_left, t.errors, t.cancelled,
                  t.not_reached);
    return text;
}

std::string total_json(const BatchTotal& t) {
    // The keys make this longer than the text form, about 245 bytes with 20-digit counts. Another
    // member needs a larger buffer, as snprintf would silently cut off the closing brace and line
    // end.
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"kind\":\"total\",\"databases\":%zu,\"clean\":%zu,\"repaired\":%zu,"
                  "\"damage_left\":%zu,\"errors\":%zu,\"cancelled\":%zu,\"not_reached\":%zu}\n",
                  t.databases, t.clean, t.repaired, t.damage_left, t.errors, t.cancelled,
                  t.not_reached);
    return text;
}
