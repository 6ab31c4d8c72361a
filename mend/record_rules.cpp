// The record rules: see record_rules.h.
#include "mend/record_rules.h"

#include "dbfiles/records.h"
#include "mend/context.h"

namespace {

// The kind of a changed byte at index i of a record of length characters.
Problem byte_kind(const char* old_record, int i, int length) {
    if (i == length - 1) {
        return Problem::CarriageReturn;
    }
    return i == 0 && old_record[0] == END_MARK ? Problem::Backslash : Problem::ControlBytes;
}

// Built for the processors with wide vector instructions and for all others; the loader
// picks one. Kept inside this file, where both compilers can dispatch it.
__attribute__((target_clones("avx2", "default"))) bool sound(const char* record, int length) {
    // Sound records are the rule: the smallest byte of each 64 is looked at first (a loop of
    // fixed length, which the compiler turns into vector instructions), before byte by byte.
    constexpr int CHUNK = 64;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    int body = length - 1;
    int i = 0;
    for (; i + CHUNK <= body; i += CHUNK) {
        unsigned char smallest = 255;
        for (int j = 0; j < CHUNK; ++j) {
            smallest = bytes[i + j] < smallest ? bytes[i + j] : smallest;
        }
        if (smallest < 32) {
            break;
        }
    }
    for (; i < body; ++i) {
        if (bytes[i] < 32) {
            return false;
        }
    }
    return record[length - 1] == RECORD_END && record[0] != END_MARK;
}

}  // namespace

bool record_is_sound(const char* record, int length) {
    return sound(record, length);
}

int repair_record(char* record, int length) {
    if (record_is_sound(record, length)) {
        return 0;
    }
    for (int i = 0; i < length - 1; ++i) {
        if (static_cast<unsigned char>(record[i]) < 32) {
            record[i] = ' ';
        }
    }
    if (record[0] == END_MARK) {
        record[0] = REPAIRED_MARK;
    }
    record[length - 1] = RECORD_END;
    return 1;
}

void note_repair(RepairRun& run, uint32_t number) {
    int length = run.source->length();
    const char* before = run.old_record;
    const char* after = run.record;
    long offset = run.source->offset(number);
    for (int i = 0; i < length;) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        Problem kind = byte_kind(before, i, length);
        int end = i + 1;
        while (end < length && before[end] != after[end] &&
               byte_kind(before, end, length) == kind) {
            ++end;
        }
        fix_problem(run, {kind, number, offset + i, before + i, end - i, after + i, end - i, 0, 0});
        i = end;
    }
}
