// The fixed-length record source: see record_source.h.
#include "mend/record_source.h"

#include "dbfiles/records.h"
#include "platform/dos_files.h"

long FixedRecords::size() {
    return dos_file_size(handle_);
}

long FixedRecords::whole_records() {
    long bytes = size();
    // A failed size is passed on, since -1 / 100 would truncate to 0, an empty file; 250 bytes
    // give 2, the partial record uncounted.
    return bytes < 0 ? -1 : bytes / length_;
}

int FixedRecords::read(uint32_t n, char* buffer) {
    return read_record(handle_, buffer, length_, n);
}

const char* FixedRecords::peek(uint32_t n) {
    return peek_record(handle_, length_, n);
}

// Takes a count, not a number: the last record meant is count - 1.
int FixedRecords::check_present(uint32_t count) {
    return check_records_present(handle_, length_, count);
}
