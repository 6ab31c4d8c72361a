// The repair passes over any data file. The first input byte picks one of a few small
// record layouts and whether deleted records are removed; the rest is NAME.DTA (an old
// NAME.INX does not matter: the repair creates it afresh).
//
// After a run that was not cancelled the files must be exactly what a plain model of the
// repair makes of the old data file (model_repair), and a second repair must change
// nothing.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbfiles/format.h"
#include "dbfiles/index.h"
#include "dbfiles/records.h"
#include "fuzz/support/app_reset.h"
#include "fuzz/support/scratch.h"
#include "input/keys.h"
#include "mend/passes.h"
#include "mend/run.h"

namespace {

// Field lengths of the layouts the first byte chooses from (0 ends a layout); the last is
// the one of the sample database in examples/.
constexpr int MAX_LAYOUT_FIELDS = 12;
constexpr int LAYOUTS[][MAX_LAYOUT_FIELDS] = {
    {5}, {1, 3}, {5, 10, 20}, {1}, {2}, {5, 25, 25, 30, 5, 20, 14, 8, 8, 4, 9, 60}};
constexpr int LAYOUT_COUNT = sizeof LAYOUTS / sizeof LAYOUTS[0];
constexpr int MAX_DATA_BYTES = 64 * 1024;

DatabaseHeader header;

void set_layout(int choice) {
    header = DatabaseHeader{};
    header.record_length = 1;
    for (int i = 0; i < MAX_LAYOUT_FIELDS && LAYOUTS[choice][i] != 0; ++i) {
        FieldDescriptor& f = header.fields[header.field_count++];
        f.offset = static_cast<uint16_t>(header.record_length - 1);
        f.length = static_cast<int16_t>(LAYOUTS[choice][i]);
        header.record_length += f.length;
    }
    header.index_entry_length = 2 * header.field_count + 2;
}

// One repair as tbxmend runs it; returns why it stopped (0 when it did not). *realigned gets
// the places where shifted records were put back in step.
int repair(bool remove_deleted, uint32_t* realigned) {
    reset_records();
    ScopedRun scoped;
    RepairRun& run = scoped.run;
    if (!open_run_buffers(run, header)) {
        std::abort();
    }
    fuzz_dos_name("FUZZ.DTA", run.files.data_name, sizeof run.files.data_name);
    fuzz_dos_name("FUZZ.INX", run.files.index_name, sizeof run.files.index_name);
    run.options.remove_deleted = remove_deleted;
    if (run_passes(run) == RunOutcome::NotOpened) {
        std::abort();
    }
    *realigned = run.findings.realigned;
    return run.findings.stopped;
}

long read_back(const char* file, uint8_t* out, long max) {
    char path[FUZZ_NAME_MAX];
    std::snprintf(path, sizeof path, "%s/%s", fuzz_dir(), file);
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        std::abort();
    }
    long n = static_cast<long>(std::fread(out, 1, static_cast<size_t>(max), stream));
    std::fclose(stream);
    return n;
}

uint8_t data_file[MAX_DATA_BYTES + MAX_RECORD_LENGTH];
uint8_t index_file[(MAX_DATA_BYTES + 1) * (2 * MAX_FIELDS + 2)];
uint8_t data_again[sizeof data_file];
uint8_t index_again[sizeof index_file];

uint8_t model_data[sizeof data_file];
uint8_t model_index[sizeof index_file];

// What a repair must make of the data file, worked out plainly: the records in front of the
// end-of-file record (searched among the last ten), without the deleted ones when they are
// removed, each repaired; then the end-of-file record. The index: one entry per record,
// then the end entry. Returns the number of records; the end markers' bytes behind their
// marks are left open (they carry what the buffers held).
long model_repair(const uint8_t* old, long size, bool remove_deleted) {
    const long length = header.record_length;
    const long entry_length = header.index_entry_length;
    long whole = size / length;
    long count = whole;
    for (long k = whole > END_SEARCH_RECORDS ? whole - END_SEARCH_RECORDS : 0; k < whole; ++k) {
        if (old[k * length] == '\\') {
            count = k;
            break;
        }
    }
    long kept = 0;
    for (long k = 0; k < count; ++k) {
        const uint8_t* from = old + k * length;
        if (remove_deleted && from[0] == '/') {
            continue;
        }
        uint8_t* r = model_data + kept * length;
        for (long i = 0; i < length - 1; ++i) {
            r[i] = from[i] < 32 ? ' ' : from[i];
        }
        r[0] = r[0] == '\\' ? '@' : r[0];
        r[length - 1] = '\r';
        uint8_t* e = model_index + kept * entry_length;
        for (int f = 0; f < header.field_count; ++f) {
            e[2 * f] = r[header.fields[f].offset];
            e[2 * f + 1] = r[header.fields[f].offset + 1];
        }
        e[entry_length - 2] = static_cast<uint8_t>((kept + 1) & 0xFF);
        e[entry_length - 1] = static_cast<uint8_t>((kept + 1) >> 8);
        ++kept;
    }
    return kept;
}

void check_repaired(const uint8_t* old, long old_size, bool remove_deleted, long data_size,
                    long index_size) {
    const long length = header.record_length;
    const long entry_length = header.index_entry_length;
    long records = model_repair(old, old_size, remove_deleted);
    if (data_size != (records + 1) * length || index_size != (records + 1) * entry_length) {
        std::abort();
    }
    if (std::memcmp(data_file, model_data, static_cast<size_t>(records * length)) != 0 ||
        std::memcmp(index_file, model_index, static_cast<size_t>(records * entry_length)) != 0) {
        std::abort();
    }
    const uint8_t* marker = data_file + records * length;
    const uint8_t* end_entry = index_file + records * entry_length;
    if (marker[0] != '\\' || marker[length - 1] != '\r' ||
        std::memcmp(end_entry, END_ENTRY_MARK, sizeof END_ENTRY_MARK) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > MAX_DATA_BYTES) {
        return -1;
    }
    fuzz_reset_application();
    set_layout(data[0] % LAYOUT_COUNT);
    bool remove_deleted = (data[0] / LAYOUT_COUNT) % 2 == 1;
    fuzz_write_file("FUZZ.DTA", data + 1, size - 1);
    fuzz_remove_file("FUZZ.INX");
    uint32_t realigned = 0;
    if (repair(remove_deleted, &realigned) != 0) {
        return 0;  // a notice was shown and met Ctrl-Break: nothing to check
    }
    long data_size = read_back("FUZZ.DTA", data_file, sizeof data_file);
    long index_size = read_back("FUZZ.INX", index_file, sizeof index_file);
    // Records put back in step are the realignment's, which the model does not know: for
    // those files the second repair below must still find nothing to change.
    if (realigned == 0) {
        check_repaired(data + 1, static_cast<long>(size - 1), remove_deleted, data_size,
                       index_size);
    }
    if (repair(remove_deleted, &realigned) != 0 || realigned != 0) {
        std::abort();
    }
    if (read_back("FUZZ.DTA", data_again, sizeof data_again) != data_size ||
        read_back("FUZZ.INX", index_again, sizeof index_again) != index_size ||
        std::memcmp(data_again, data_file, static_cast<size_t>(data_size)) != 0 ||
        std::memcmp(index_again, index_file, static_cast<size_t>(index_size)) != 0) {
        std::abort();
    }
    return 0;
}
