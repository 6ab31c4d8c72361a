// The journal of a compaction in place: see journal.h.
//
// The file: a header block of HEAD_BYTES, then two slots of slot_bytes each. The header:
// magic, device, inode and length of the data file (eight bytes each after the magic), record
// length, end, first, capacity and the checksum of the record at the end (four bytes each),
// then the checksum of all that. A slot: its magic, number, place, records, resume, read,
// moved, behind, the checksum of its records, the checksum of its header before it; its
// records from SLOT_HEAD_BYTES on. Both headers lie in one disk sector each.
#include "mend/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dbfiles/records.h"
#include "mend/checksum.h"
#include "platform/file_replace.h"

namespace {

constexpr char MAGIC[8] = {'T', 'B', 'X', 'J', 'N', 'L', '3', '\0'};
constexpr char SLOT_MAGIC[8] = {'T', 'B', 'X', 'J', 'N', 'L', '3', 'S'};
constexpr long SECTOR_BYTES = 512;      // a disk writes at least this whole
constexpr long HEAD_BYTES = 512;        // the header's block
constexpr long SLOT_HEAD_BYTES = 64;    // a slot's header; its records follow
constexpr long CHUNK_BYTES = 1L << 20;  // the data file is read for its checksums in pieces

// The header's words and where they lie.
struct Header {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;      // the data file's length in bytes
    uint32_t length = 0;    // record length
    uint32_t end = 0;       // records in front of the end of the data
    uint32_t first = 0;     // where the first record moved went
    uint32_t capacity = 0;  // records a slot carries at most
    uint32_t tail = 0;      // checksum of the data file's bytes of record end (as many as it had)
};
constexpr int HEADER_SUM_AT = 8 + 3 * 8 + 5 * 4;
constexpr int SLOT_WORDS = 8;  // number .. behind, and the checksum of the records
constexpr int SLOT_SUM_AT = 8 + SLOT_WORDS * 4;

long round_up(long bytes, long unit) {
    return (bytes + unit - 1) / unit * unit;
}

long slot_bytes(uint32_t capacity, int length) {
    return round_up(SLOT_HEAD_BYTES + static_cast<long>(capacity) * length, SECTOR_BYTES);
}

long journal_bytes(uint32_t capacity, int length) {
    return HEAD_BYTES + 2 * slot_bytes(capacity, length);
}

long slot_offset(uint32_t number, uint32_t capacity, int length) {
    return HEAD_BYTES + ((number - 1) % 2) * slot_bytes(capacity, length);
}

int record_length(const RepairRun& run) {
    return run.files.header->record_length;
}

void encode_header(const Header& h, char* block) {
    std::memset(block, 0, HEAD_BYTES);
    std::memcpy(block, MAGIC, sizeof MAGIC);
    const uint64_t wide[] = {h.device, h.inode, h.size};
    const uint32_t words[] = {h.length, h.end, h.first, h.capacity, h.tail};
    std::memcpy(block + 8, wide, sizeof wide);
    std::memcpy(block + 8 + sizeof wide, words, sizeof words);
    uint32_t sum = crc32c(0, block, HEADER_SUM_AT);
    std::memcpy(block + HEADER_SUM_AT, &sum, 4);
}

bool decode_header(const char* block, Header& h) {
    uint32_t sum = 0;
    std::memcpy(&sum, block + HEADER_SUM_AT, 4);
    if (std::memcmp(block, MAGIC, sizeof MAGIC) != 0 || crc32c(0, block, HEADER_SUM_AT) != sum) {
        return false;
    }
    uint64_t wide[3];
    uint32_t words[5];
    std::memcpy(wide, block + 8, sizeof wide);
    std::memcpy(words, block + 8 + sizeof wide, sizeof words);
    h = {wide[0], wide[1], wide[2], words[0], words[1], words[2], words[3], words[4]};
    return true;
}

void encode_slot(const JournalCheckpoint& c, uint32_t records_sum, char* head) {
    std::memset(head, 0, SLOT_HEAD_BYTES);
    std::memcpy(head, SLOT_MAGIC, sizeof SLOT_MAGIC);
    const uint32_t words[SLOT_WORDS] = {c.number, c.place, c.records, c.resume,
                                        c.read,   c.moved, c.behind,  records_sum};
    std::memcpy(head + 8, words, sizeof words);
    uint32_t sum = crc32c(0, head, SLOT_SUM_AT);
    std::memcpy(head + SLOT_SUM_AT, &sum, 4);
}

// What a slot holds.
enum class Slot {
    Empty,    // never written
    Whole,    // a checkpoint and all its records
    Torn,     // a whole header over records that are not: written half
    Damaged,  // anything else
};

struct SlotRead {
    Slot state = Slot::Damaged;
    JournalCheckpoint checkpoint;
    std::vector<char> records;
};

// Reads length bytes at offset; false when the file ends before them or a read fails
// (error set).
bool read_at(int handle, long offset, char* bytes, long length, bool* error) {
    for (long have = 0; have < length;) {
        int want = static_cast<int>(std::min(length - have, CHUNK_BYTES));
        int got = dos_read_at(handle, bytes + have, want, offset + have);
        if (got < 0) {
            *error = true;
            return false;
        }
        if (got < want) {
            return false;
        }
        have += got;
    }
    return true;
}

// A checkpoint that the header allows.
bool fits(const JournalCheckpoint& c, const Header& h, long position) {
    return c.number > 0 &&
           HEAD_BYTES + ((c.number - 1) % 2) * slot_bytes(h.capacity, h.length) == position &&
           c.place >= h.first && c.records <= h.capacity &&
           static_cast<uint64_t>(c.place) + c.records <= c.resume && c.resume <= c.read &&
           c.read <= h.end && (c.number > 1 || c.place == h.first);
}

SlotRead read_slot(int handle, long offset, const Header& h, bool* error) {
    SlotRead s;
    char head[SLOT_HEAD_BYTES];
    if (!read_at(handle, offset, head, SLOT_HEAD_BYTES, error)) {
        return s;
    }
    if (std::all_of(head, head + SLOT_HEAD_BYTES, [](char b) { return b == 0; })) {
        s.state = Slot::Empty;
        return s;
    }
    uint32_t words[SLOT_WORDS];
    uint32_t sum = 0;
    std::memcpy(words, head + 8, sizeof words);
    std::memcpy(&sum, head + SLOT_SUM_AT, 4);
    if (std::memcmp(head, SLOT_MAGIC, sizeof SLOT_MAGIC) != 0 ||
        crc32c(0, head, SLOT_SUM_AT) != sum) {
        return s;
    }
    JournalCheckpoint& c = s.checkpoint;
    c = {words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
    if (!fits(c, h, offset)) {
        return s;
    }
    s.records.resize(static_cast<size_t>(c.records) * h.length);
    if (!read_at(handle, offset + SLOT_HEAD_BYTES, s.records.data(),
                 static_cast<long>(s.records.size()), error)) {
        return s;
    }
    bool whole = crc32c(0, s.records.data(), s.records.size()) == words[SLOT_WORDS - 1];
    s.state = whole ? Slot::Whole : Slot::Torn;
    return s;
}

// The slot to take up of two: checkpoint 1 is always there; of two, the later one unless it
// was written half. Null when the slots cannot have come about so.
SlotRead* choose_slot(SlotRead& a, SlotRead& b) {
    if (a.state == Slot::Empty || a.state == Slot::Damaged || b.state == Slot::Damaged) {
        return nullptr;
    }
    if (b.state == Slot::Empty) {
        return a.state == Slot::Whole && a.checkpoint.number == 1 ? &a : nullptr;
    }
    uint32_t na = a.checkpoint.number;
    uint32_t nb = b.checkpoint.number;
    if (na != nb + 1 && nb != na + 1) {
        return nullptr;
    }
    SlotRead& later = na > nb ? a : b;
    SlotRead& earlier = na > nb ? b : a;
    if (later.state == Slot::Whole) {
        return &later;
    }
    return earlier.state == Slot::Whole ? &earlier : nullptr;
}

// The checksum of the data file's bytes [from, to), through handle; 0 bytes short when the
// file ends before to: *short_file is set then. -1 in *error after a failed read.
uint32_t data_sum(int handle, long from, long to, bool* short_file, bool* error) {
    std::vector<char> chunk(static_cast<size_t>(std::clamp(to - from, 0L, CHUNK_BYTES)));
    uint32_t sum = 0;
    for (long at = from; at < to;) {
        int want = static_cast<int>(std::min(to - at, CHUNK_BYTES));
        int got = dos_read_at(handle, chunk.data(), want, at);
        if (got < 0) {
            *error = true;
            return 0;
        }
        sum = crc32c(sum, chunk.data(), static_cast<size_t>(got));
        if (got < want) {
            *short_file = true;
            return sum;
        }
        at += got;
    }
    return sum;
}

// The header of a journal for the run's data file as it is now.
bool current_header(const RepairRun& run, Header& h, bool* error) {
    DosFileIdentity id{};
    long size = dos_file_size(run.files.data_handle);
    if (!dos_file_identity(run.files.data_handle, &id) || size < 0) {
        *error = true;
        return false;
    }
    const RunFindings& f = run.findings;
    int length = record_length(run);
    long end = static_cast<long>(f.record_count) * length;
    bool short_file = false;
    h = {id.device,
         id.inode,
         static_cast<uint64_t>(size),
         static_cast<uint32_t>(length),
         f.record_count,
         f.journal_first,
         f.journal_capacity,
         data_sum(run.files.data_handle, end, std::min(size, end + length), &short_file, error)};
    return !*error;
}

// Whether the data file holds what checkpoint c of the journal with header h says it holds.
// Returns 0, JOURNAL_MISMATCH, or RECORD_FAILED (reported) after a failed read.
constexpr int JOURNAL_MISMATCH = 1;
int check_data(RepairRun& run, const Header& h, const JournalCheckpoint& c) {
    int handle = run.files.data_handle;
    DosFileIdentity id{};
    long size = dos_file_size(handle);
    if (!dos_file_identity(handle, &id) || size < 0) {
        return report_io_failure(run, Problem::ReadFailed, EIO);
    }
    long length = h.length;
    long end = static_cast<long>(h.end) * length;
    // After the last checkpoint the data file may have been cut behind its new end marker.
    long cut = (static_cast<long>(c.place) + c.records + 1) * length;
    bool cut_already = c.resume == h.end && static_cast<uint64_t>(size) != h.size && size == cut;
    if (id.device != h.device || id.inode != h.inode ||
        h.length != static_cast<uint32_t>(record_length(run)) ||
        (static_cast<uint64_t>(size) != h.size && !cut_already)) {
        return JOURNAL_MISMATCH;
    }
    bool short_file = false;
    bool error = false;
    bool same = data_sum(handle, static_cast<long>(h.first) * length,
                         static_cast<long>(c.place) * length, &short_file, &error) == c.moved &&
                data_sum(handle, static_cast<long>(c.resume) * length,
                         static_cast<long>(c.read) * length, &short_file, &error) == c.behind;
    if (!cut_already) {
        same = same &&
               data_sum(handle, end, std::min(size, end + length), &short_file, &error) == h.tail;
    }
    if (error) {
        return report_io_failure(run, Problem::ReadFailed, EIO);
    }
    return same && !short_file ? 0 : JOURNAL_MISMATCH;
}

// Writes length bytes at offset and puts the file on disk.
bool write_synced(int handle, long offset, const char* bytes, long length) {
    return dos_write_at(handle, bytes, static_cast<int>(length), offset) == length &&
           dos_sync_data(handle) == 0;
}

// The first checkpoint makes the journal: under its temporary name, at its whole length, its
// header and first slot on disk, then renamed to its name and the directory on disk. A run
// stopped before leaves only the temporary file, which the next run deletes.
int create_journal(RepairRun& run, const std::vector<char>& slot) {
    char name[MAX_RUN_NAME];
    char temp[MAX_RUN_NAME];
    Header h;
    bool error = false;
    if (!current_header(run, h, &error)) {
        return report_io_failure(run, Problem::ReadFailed, EIO);
    }
    std::vector<char> bytes(static_cast<size_t>(HEAD_BYTES));
    encode_header(h, bytes.data());
    bytes.insert(bytes.end(), slot.begin(), slot.end());
    if (!journal_name(run, name, sizeof name) ||
        !journal_name(run, temp, sizeof temp, JOURNAL_NEW_SUFFIX)) {
        return report_io_failure(run, Problem::WriteFailed, EIO);
    }
    int handle = dos_create_new(temp);
    run.files.journal_handle = handle;
    if (handle < 0 ||
        dos_set_length(handle, journal_bytes(h.capacity, static_cast<int>(h.length))) != 0 ||
        !write_synced(handle, 0, bytes.data(), static_cast<long>(bytes.size())) ||
        dos_rename(temp, name) != 0 || sync_directory(name) != 0) {
        return report_io_failure(run, Problem::WriteFailed, EIO);
    }
    return 0;
}

}  // namespace

uint32_t journal_step_records(const RepairRun& run) {
    long records = run.options.journal_step_bytes / record_length(run);
    return records > 0 ? static_cast<uint32_t>(std::min(records, 1L << 24)) : 1;
}

bool journal_name(const RepairRun& run, char* name, int size, const char* suffix) {
    char real[MAX_RUN_NAME];
    if (!real_file_name(run.files.data_name, real, sizeof real)) {
        return false;
    }
    int n = std::snprintf(name, static_cast<size_t>(size), "%s%s", real, suffix);
    return n > 0 && n < size;
}

bool journal_exists(const RepairRun& run) {
    char name[MAX_RUN_NAME];
    return journal_name(run, name, sizeof name) && dos_readable(name);
}

void start_journal(RepairRun& run, uint32_t first) {
    RunFindings& f = run.findings;
    f.journal_number = 0;
    f.journal_first = first;
    f.journal_moved = 0;
    f.journal_limit = first;
    // As many records as a step moves, unless half the free space holds fewer.
    int length = record_length(run);
    uint32_t capacity = journal_step_records(run);
    if (long free = dos_disk_free(run.files.data_name); free >= 0) {
        long budget = free / 2;
        long fit = ((budget - HEAD_BYTES) / 2 - SLOT_HEAD_BYTES) / length;
        capacity = static_cast<uint32_t>(std::clamp(fit, 1L, static_cast<long>(capacity)));
        while (capacity > 1 && journal_bytes(capacity, length) > budget) {
            --capacity;
        }
    }
    f.journal_capacity = capacity;
}

void continue_journal(RepairRun& run, const JournalTaken& taken) {
    RunFindings& f = run.findings;
    const JournalCheckpoint& c = taken.checkpoint;
    f.journal_number = c.number;
    f.journal_first = taken.first;
    f.journal_moved = crc32c(c.moved, taken.records.data(), taken.records.size());
    f.journal_limit = c.resume;
    f.journal_capacity = taken.capacity;
}

bool checkpoint_needed(const RepairRun& run, uint32_t place, uint32_t count) {
    const RunFindings& f = run.findings;
    return f.journal_number == 0 || static_cast<uint64_t>(place) + count > f.journal_limit;
}

void note_moved(RepairRun& run, const char* records, long bytes) {
    run.findings.journal_moved =
        crc32c(run.findings.journal_moved, records, static_cast<size_t>(bytes));
}

int write_checkpoint(RepairRun& run, JournalCheckpoint checkpoint, const char* carried) {
    RunFindings& f = run.findings;
    int length = record_length(run);
    bool short_file = false;
    bool error = false;
    checkpoint.moved = f.journal_moved;
    checkpoint.behind =
        data_sum(run.files.data_handle, static_cast<long>(checkpoint.resume) * length,
                 static_cast<long>(checkpoint.read) * length, &short_file, &error);
    if (error || short_file) {
        return report_io_failure(run, Problem::ReadFailed, EIO);
    }
    long bytes = static_cast<long>(checkpoint.records) * length;
    std::vector<char> slot(static_cast<size_t>(SLOT_HEAD_BYTES + bytes));
    encode_slot(checkpoint, crc32c(0, carried, static_cast<size_t>(bytes)), slot.data());
    std::memcpy(slot.data() + SLOT_HEAD_BYTES, carried, static_cast<size_t>(bytes));
    int result = 0;
    if (checkpoint.number == 1) {
        result = create_journal(run, slot);
    } else {
        char name[MAX_RUN_NAME];
        if (run.files.journal_handle < 0) {
            // A run that goes on from a journal writes beside the checkpoint it took up.
            run.files.journal_handle = journal_name(run, name, sizeof name)
                                           ? dos_open(name, DOS_READ_WRITE | DOS_OWN_FILE)
                                           : -1;
        }
        long offset = slot_offset(checkpoint.number, f.journal_capacity, length);
        if (run.files.journal_handle < 0 ||
            !write_synced(run.files.journal_handle, offset, slot.data(),
                          static_cast<long>(slot.size()))) {
            result = report_io_failure(run, Problem::WriteFailed, EIO);
        }
    }
    if (result == 0) {
        f.journal_number = checkpoint.number;
        f.journal_limit = checkpoint.resume;
    }
    return result;
}

JournalRead read_journal(RepairRun& run, JournalTaken& taken) {
    char name[MAX_RUN_NAME];
    int handle =
        journal_name(run, name, sizeof name) ? dos_open(name, DOS_READ_ONLY | DOS_OWN_FILE) : -1;
    if (handle < 0) {
        // None there, or a link planted under its name: the journal is only ever a file of
        // the program's own, made by a rename.
        int why = dos_last_error();
        if (why == ENOENT || why == ELOOP) {
            return JournalRead::None;
        }
        report_refused_journal(run);
        return JournalRead::Refused;
    }
    char block[HEAD_BYTES];
    Header h;
    bool error = false;
    long size = dos_file_size(handle);
    bool whole = read_at(handle, 0, block, HEAD_BYTES, &error) && decode_header(block, h) &&
                 h.length > 0 && h.capacity > 0 && h.first < h.end &&
                 size == journal_bytes(h.capacity, static_cast<int>(h.length));
    SlotRead a;
    SlotRead b;
    if (whole) {
        long second = HEAD_BYTES + slot_bytes(h.capacity, static_cast<int>(h.length));
        a = read_slot(handle, HEAD_BYTES, h, &error);
        b = read_slot(handle, second, h, &error);
    }
    dos_close(handle);
    if (error) {
        report_io_failure(run, Problem::ReadFailed, EIO);
        return JournalRead::Failed;
    }
    SlotRead* slot = whole ? choose_slot(a, b) : nullptr;
    int checked = slot != nullptr ? check_data(run, h, slot->checkpoint) : JOURNAL_MISMATCH;
    if (checked == RECORD_FAILED) {
        return JournalRead::Failed;
    }
    if (checked != 0) {
        report_refused_journal(run);
        return JournalRead::Refused;
    }
    taken.checkpoint = slot->checkpoint;
    taken.records.swap(slot->records);
    taken.end = h.end;
    taken.first = h.first;
    taken.capacity = h.capacity;
    return JournalRead::Taken;
}

void report_refused_journal(RepairRun& run) {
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

void delete_unfinished_journal(const RepairRun& run) {
    char temp[MAX_RUN_NAME];
    if (journal_name(run, temp, sizeof temp, JOURNAL_NEW_SUFFIX)) {
        dos_delete(temp);
    }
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
    if (run.findings.journal_number == 0) {
        delete_unfinished_journal(run);
    }
}
