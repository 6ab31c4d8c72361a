// The journal of a compaction in place: see journal.h.
#include "repair/journal.h"

#include <cstdio>
#include <cstring>

#include "dbfiles/records.h"
#include "input/dialogs.h"
#include "platform/file_replace.h"

namespace {

// Stores the steps of a compaction in place in a file of two fixed slots and finds the newest
// whole one again. Writing fills the header words, sums them with the records, writes the slot and
// syncs it before reporting success. Reading tests both slots by magic, record length, sum and
// ranges, then takes the higher step number. Slot positions are computed from the record length
// and the run's step size, not stored, so the reading run must use the same values as the writing
// one. The open handle stays in the run from the first step written until end_journal.
constexpr char MAGIC[8] = {'T', 'B', 'X', 'J', 'N', 'L', '1', '\0'};
constexpr int HEADER_WORDS = 8;  // step, record length, end, place, count, read, deleted, sum
constexpr long HEADER_BYTES = sizeof MAGIC + HEADER_WORDS * 4;

// A slot has room for a full step even when its step is smaller, so the second slot's offset does
// not move. With 100-byte records and 1000 step bytes it is 40 + 10 * 100 = 1040 bytes.
long slot_bytes(const RepairRun& run) {
    return HEADER_BYTES + static_cast<long>(journal_step_records(run)) * run.header->record_length;
}

// FNV-1a over the header's words before the sum and the records.
uint32_t checksum(const uint32_t* words, const char* records, long length) {
    uint32_t sum = 2166136261u;
    auto add = [&sum](const unsigned char* bytes, long n) {
        for (long i = 0; i < n; ++i) {
            sum = (sum ^ bytes[i]) * 16777619u;
        }
    };
    // The last header word is left out because the sum itself is stored there. The product wraps
    // at 32 bits, as FNV-1a requires.
    add(reinterpret_cast<const unsigned char*>(words), (HEADER_WORDS - 1) * 4);
    add(reinterpret_cast<const unsigned char*>(records), length);
    return sum;
}

// Leaves words[7] unset: the caller puts the checksum there once the other seven are filled.
void header_words(const RepairRun& run, const JournalStep& s, uint32_t* words) {
    words[0] = s.number;
    words[1] = static_cast<uint32_t>(run.header->record_length);
    words[2] = s.end;
    words[3] = s.place;
    words[4] = s.count;
    words[5] = s.read;
    words[6] = s.deleted;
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
        // A read may deliver less than asked, so the loop goes on from what it has. Reaching the
        // end of the file first means the slot is not whole.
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
    // The count is not yet covered by a verified sum, so it is limited to 16777216 before it sizes
    // the buffer; a garbled header could otherwise ask for a huge one.
    if (words[1] != static_cast<uint32_t>(record_length) || words[4] > (1u << 24)) {
        return false;
    }
    long length = static_cast<long>(words[4]) * record_length;
    records.resize(static_cast<size_t>(length));
    if (!read_all_at(handle, offset + HEADER_BYTES, records.data(), length) ||
        checksum(words, records.data(), length) != words[7]) {
        return false;
    }
    // The order follows JournalStep's fields; words[1], the record length, and words[7], the sum,
    // have no field there.
    s = {words[0], words[2], words[3], words[4], words[5], words[6]};
    // Records move only forward, so a step's places must end at or before what the pass has read,
    // and that within the data. Place 40, count 10, read 55, end 100 passes; read 45 would not.
    return s.number > 0 && s.place + s.count <= s.read && s.read <= s.end;
}

}  // namespace

uint32_t journal_step_records(const RepairRun& run) {
    // The division drops the remainder: 1000 bytes hold three 300-byte records. A record longer
    // than the step size gives 0, raised to 1 so that a step can still carry something. The record
    // length must not be 0.
    long records = run.journal_step_bytes / run.header->record_length;
    return records > 0 ? static_cast<uint32_t>(records) : 1;
}

bool journal_name(const RepairRun& run, char* name, int size) {
    char real[MAX_RUN_NAME];
    if (!real_file_name(run.data_name, real, sizeof real)) {
        return false;
    }
    int n = std::snprintf(name, static_cast<size_t>(size), "%s%s", real, JOURNAL_SUFFIX);
    // A name that does not fit is refused, since a cut one would point to a different file.
    return n > 0 && n < size;
}

bool journal_exists(const RepairRun& run) {
    char name[MAX_RUN_NAME];
    return journal_name(run, name, sizeof name) && dos_readable(name);
}

int write_journal_step(RepairRun& run, const JournalStep& step, const char* records) {
    char name[MAX_RUN_NAME];
    if (run.journal_handle < 0) {
        // A run that goes on from a journal writes its next step beside the last one of the
        // journal it found; a new journal is created afresh. Never through a link.
        bool named = journal_name(run, name, sizeof name);
        run.journal_handle = named ? (run.resuming ? dos_open(name, DOS_READ_WRITE | DOS_OWN_FILE)
                                                   : dos_create_new(name))
                                   : -1;
        // The journal's own directory entry must be on disk before it is relied on.
        if (run.journal_handle < 0 || sync_directory(name) != 0) {
            show_write_error();
            return RECORD_FAILED;
        }
    }
    uint32_t words[HEADER_WORDS];
    header_words(run, step, words);
    long length = static_cast<long>(step.count) * run.header->record_length;
    words[7] = checksum(words, records, length);
    char head[HEADER_BYTES];
    std::memcpy(head, MAGIC, sizeof MAGIC);
    std::memcpy(head + sizeof MAGIC, words, sizeof words);
    // With slots of 1040 bytes step 5 goes to offset 1040 and step 6 to 0, each over the step two
    // before it. A step with more than journal_step_records records would run from the first slot
    // into the second.
    long slot = (step.number % 2) * slot_bytes(run);
    // Header and records may reach the disk in either order before the sync. If only part arrives,
    // the sum does not match and read_journal falls back on the other slot.
    if (write_all_at(run.journal_handle, slot, head, HEADER_BYTES) != 0 ||
        write_all_at(run.journal_handle, slot + HEADER_BYTES, records, length) != 0 ||
        dos_sync(run.journal_handle) != 0) {
        show_write_error();
        return RECORD_FAILED;
    }
    return 0;
}

bool read_journal(const RepairRun& run, JournalStep& step, std::vector<char>& records) {
    char name[MAX_RUN_NAME];
    int handle =
        journal_name(run, name, sizeof name) ? dos_open(name, DOS_READ_ONLY | DOS_OWN_FILE) : -1;
    if (handle < 0) {
        return false;
    }
    JournalStep first;
    JournalStep second;
    std::vector<char> first_records;
    std::vector<char> second_records;
    int length = run.header->record_length;
    // Even numbers belong in the first slot and odd ones in the second; a step found in the wrong
    // slot is not used.
    bool have_first = read_slot(handle, 0, length, first, first_records) && first.number % 2 == 0;
    bool have_second = read_slot(handle, slot_bytes(run), length, second, second_records) &&
                       second.number % 2 == 1;
    dos_close(handle);
    // Steps 6 and 7 give 7, steps 6 and 5 give 6. The numbers cannot be equal, as their parity
    // differs.
    if (have_second && (!have_first || second.number > first.number)) {
        step = second;
        records.swap(second_records);
        return true;
    }
    if (have_first) {
        step = first;
        records.swap(first_records);
    }
    // When neither slot is whole, step and records are left as the caller passed them.
    return have_first;
}

// Once removed, the last step can no longer be written again, so remove is for a data file that no
// longer needs it. Without remove the file stays for a later run to go on from.
void end_journal(RepairRun& run, bool remove) {
    if (run.journal_handle >= 0) {
        dos_close(run.journal_handle);
        run.journal_handle = -1;
    }
    char name[MAX_RUN_NAME];
    if (remove && journal_name(run, name, sizeof name)) {
        dos_delete(name);
    }
}
