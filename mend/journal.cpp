// The journal of a compaction in place: see journal.h.
#include "mend/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dbfiles/records.h"
#include "platform/file_replace.h"

namespace {

constexpr char MAGIC[8] = {'T', 'B', 'X', 'J', 'N', 'L', '2', '\0'};
// step, record length, end, place, count, read, deleted, first, moved, checksum
constexpr int HEADER_WORDS = 10;
constexpr int SUM_WORD = HEADER_WORDS - 1;
constexpr long HEADER_BYTES = sizeof MAGIC + HEADER_WORDS * 4;
// The slots of the layout before had no first and moved (eight words): such a journal
// cannot be checked against the data file.
constexpr char OLD_MAGIC[8] = {'T', 'B', 'X', 'J', 'N', 'L', '1', '\0'};
constexpr long OLD_HEADER_BYTES = sizeof OLD_MAGIC + 8 * 4;
constexpr uint32_t SUM_START = 2166136261u;   // the checksum of nothing
constexpr long CHECK_CHUNK_BYTES = 1L << 20;  // the data file is checked in pieces this long

long slot_bytes(const RepairRun& run, long header_bytes = HEADER_BYTES) {
    return header_bytes +
           static_cast<long>(journal_step_records(run)) * run.files.header->record_length;
}

// FNV-1a, going on from sum over length bytes.
uint32_t add_to_sum(uint32_t sum, const char* bytes, long length) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (long i = 0; i < length; ++i) {
        sum = (sum ^ b[i]) * 16777619u;
    }
    return sum;
}

// The slot's checksum from the sum after its records: on over the header's words before it.
uint32_t slot_sum(uint32_t after_records, const uint32_t* words) {
    return add_to_sum(after_records, reinterpret_cast<const char*>(words), SUM_WORD * 4);
}

void header_words(const RepairRun& run, const JournalStep& s, uint32_t* words) {
    words[0] = s.number;
    words[1] = static_cast<uint32_t>(run.files.header->record_length);
    words[2] = s.end;
    words[3] = s.place;
    words[4] = s.count;
    words[5] = s.read;
    words[6] = s.deleted;
    words[7] = s.first;
    words[8] = s.moved;
}

int write_all_at(int handle, long offset, const char* bytes, long length) {
    if (dos_seek(handle, offset, DOS_SEEK_SET) != offset) {
        return -1;
    }
    return dos_write(handle, bytes, static_cast<int>(length)) == length ? 0 : -1;
}

bool read_all_at(int handle, long offset, char* bytes, long length) {
    if (dos_seek(handle, offset, DOS_SEEK_SET) != offset) {
        return false;
    }
    long have = 0;
    while (have < length) {
        int got = dos_read(handle, bytes + have, static_cast<int>(length - have));
        if (got <= 0) {
            return false;
        }
        have += got;
    }
    return true;
}

// The step in the slot at offset, when it is whole.
bool read_slot(int handle, long offset, int record_length, JournalStep& s,
               std::vector<char>& records) {
    char head[HEADER_BYTES];
    uint32_t words[HEADER_WORDS];
    if (!read_all_at(handle, offset, head, HEADER_BYTES) ||
        std::memcmp(head, MAGIC, sizeof MAGIC) != 0) {
        return false;
    }
    std::memcpy(words, head + sizeof MAGIC, sizeof words);
    if (words[1] != static_cast<uint32_t>(record_length) || words[4] > (1u << 24)) {
        return false;
    }
    long length = static_cast<long>(words[4]) * record_length;
    records.resize(static_cast<size_t>(length));
    if (!read_all_at(handle, offset + HEADER_BYTES, records.data(), length) ||
        slot_sum(add_to_sum(words[8], records.data(), length), words) != words[SUM_WORD]) {
        return false;
    }
    s = {words[0], words[2], words[3], words[4], words[5], words[6], words[7], words[8]};
    return s.number > 0 && s.first <= s.place && s.place + s.count <= s.read && s.read <= s.end &&
           (s.number > 1 || s.first == s.place);
}

// A slot of the layout before begins at either of its places.
bool old_layout(const RepairRun& run, int handle) {
    char head[sizeof OLD_MAGIC];
    for (long offset : {0L, slot_bytes(run, OLD_HEADER_BYTES)}) {
        if (read_all_at(handle, offset, head, sizeof head) &&
            std::memcmp(head, OLD_MAGIC, sizeof OLD_MAGIC) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t journal_step_records(const RepairRun& run) {
    long records = run.options.journal_step_bytes / run.files.header->record_length;
    return records > 0 ? static_cast<uint32_t>(records) : 1;
}

bool journal_name(const RepairRun& run, char* name, int size) {
    char real[MAX_RUN_NAME];
    if (!real_file_name(run.files.data_name, real, sizeof real)) {
        return false;
    }
    int n = std::snprintf(name, static_cast<size_t>(size), "%s%s", real, JOURNAL_SUFFIX);
    return n > 0 && n < size;
}

bool journal_exists(const RepairRun& run) {
    char name[MAX_RUN_NAME];
    return journal_name(run, name, sizeof name) && dos_readable(name);
}

int write_journal_step(RepairRun& run, const JournalStep& step, const char* records) {
    char name[MAX_RUN_NAME];
    if (run.files.journal_handle < 0) {
        // A run that goes on from a journal writes its next step beside the last one of the
        // journal it found; a new journal is created afresh. Never through a link.
        bool named = journal_name(run, name, sizeof name);
        run.files.journal_handle =
            named ? (run.findings.resuming ? dos_open(name, DOS_READ_WRITE | DOS_OWN_FILE)
                                           : dos_create_new(name))
                  : -1;
        // The journal's own directory entry must be on disk before it is relied on.
        if (run.files.journal_handle < 0 || sync_directory(name) != 0) {
            return report_io_failure(run, Problem::WriteFailed, EIO);
        }
    }
    uint32_t words[HEADER_WORDS];
    header_words(run, step, words);
    long length = static_cast<long>(step.count) * run.files.header->record_length;
    uint32_t moved = add_to_sum(step.moved, records, length);
    words[SUM_WORD] = slot_sum(moved, words);
    char head[HEADER_BYTES];
    std::memcpy(head, MAGIC, sizeof MAGIC);
    std::memcpy(head + sizeof MAGIC, words, sizeof words);
    long slot = (step.number % 2) * slot_bytes(run);
    if (write_all_at(run.files.journal_handle, slot, head, HEADER_BYTES) != 0 ||
        write_all_at(run.files.journal_handle, slot + HEADER_BYTES, records, length) != 0 ||
        dos_sync(run.files.journal_handle) != 0) {
        return report_io_failure(run, Problem::WriteFailed, EIO);
    }
    run.findings.journal_moved = moved;
    return 0;
}

JournalRead read_journal(const RepairRun& run, JournalStep& step, std::vector<char>& records) {
    char name[MAX_RUN_NAME];
    int handle =
        journal_name(run, name, sizeof name) ? dos_open(name, DOS_READ_ONLY | DOS_OWN_FILE) : -1;
    if (handle < 0) {
        return JournalRead::None;
    }
    if (old_layout(run, handle)) {
        dos_close(handle);
        return JournalRead::Foreign;
    }
    JournalStep first;
    JournalStep second;
    std::vector<char> first_records;
    std::vector<char> second_records;
    int length = run.files.header->record_length;
    bool have_first = read_slot(handle, 0, length, first, first_records) && first.number % 2 == 0;
    bool have_second = read_slot(handle, slot_bytes(run), length, second, second_records) &&
                       second.number % 2 == 1;
    dos_close(handle);
    if (have_second && (!have_first || second.number > first.number)) {
        step = second;
        records.swap(second_records);
        return JournalRead::Step;
    }
    if (!have_first) {
        return JournalRead::None;
    }
    step = first;
    records.swap(first_records);
    return JournalRead::Step;
}

int check_journal_data(RepairRun& run, const JournalStep& step) {
    int length = run.files.header->record_length;
    long offset = static_cast<long>(step.first) * length;
    long end = static_cast<long>(step.place) * length;
    std::vector<char> chunk(static_cast<size_t>(std::min(end - offset, CHECK_CHUNK_BYTES)));
    uint32_t sum = SUM_START;
    while (offset < end) {
        int want = static_cast<int>(std::min(end - offset, CHECK_CHUNK_BYTES));
        int got = dos_read_at(run.files.data_handle, chunk.data(), want, offset);
        if (got < 0) {
            return report_io_failure(run, Problem::ReadFailed, EIO);
        }
        if (got < want) {
            return JOURNAL_MISMATCH;  // the file is shorter than the steps made it
        }
        sum = add_to_sum(sum, chunk.data(), got);
        offset += got;
    }
    return sum == step.moved ? 0 : JOURNAL_MISMATCH;
}

void report_foreign_journal(RepairRun& run) {
    report_failure(run, {Problem::JournalMismatch});
    char name[MAX_RUN_NAME];
    char path[MAX_UNIX_PATH];
    if (!journal_name(run, name, sizeof name) || !dos_unix_path(name, false, path, sizeof path)) {
        return;
    }
    const char* slash = std::strrchr(path, '/');
    bool beside = slash != nullptr && same_directory(name, run.files.data_name);
    report_failure(run, {Problem::JournalKept, 0, beside ? slash + 1 : path});
}

void start_journal(RepairRun& run, uint32_t first) {
    run.findings.journal_steps = 0;
    run.findings.journal_first = first;
    run.findings.journal_moved = SUM_START;
}

void continue_journal(RepairRun& run, const JournalStep& step, const std::vector<char>& records) {
    run.findings.journal_steps = step.number;
    run.findings.journal_first = step.first;
    run.findings.journal_moved =
        add_to_sum(step.moved, records.data(), static_cast<long>(records.size()));
}

void end_journal(RepairRun& run, bool remove) {
    if (run.files.journal_handle >= 0) {
        dos_close(run.files.journal_handle);
        run.files.journal_handle = -1;
    }
    char name[MAX_RUN_NAME];
    if (remove && journal_name(run, name, sizeof name)) {
        dos_delete(name);
    }
}
