/* Faults for whole-program runs: a library preloaded into tbxmend (LD_PRELOAD) that makes
 * chosen file operations fail or kills the process at a chosen one, so tests can check what
 * the program reports and what it leaves on disk.
 *
 * TBX_FAULT holds rules separated by ";", each "kind:part:number", where part is a text the
 * file's path must contain:
 *   read:part:offset   a read that covers byte offset fails with EIO
 *   space:part:limit   the file cannot grow past limit bytes: writes behind it fail with
 *                      ENOSPC (a write that crosses it is cut short there)
 *   short:part:n       every read of a matching file gives at most n bytes, as a device that
 *                      hands out less than asked
 *   cut:part:n         before the n-th read of a matching file the file is cut to half its
 *                      length, as another program would cut it
 *   sync:part:0        fsync fails with EIO
 *   kill:part:n        the n-th changing call (write, ftruncate, fsync, rename, unlink) on a
 *                      matching path kills the process with SIGKILL before it happens
 *   stop:part:n        the n-th changing call on a matching path stops the process with
 *                      SIGSTOP before it happens (a test then signals it and continues it)
 * TBX_FAULT_COUNT, when set, names a file that receives the number of changing calls on paths
 * matching the kill rule's part (or on any path under part "count:part:0") at exit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_RULES 8

struct rule {
    char kind[8];
    char part[256];
    long long number;
};

static struct rule rules[MAX_RULES];
static int rule_count = -1;
static long long changes;
static long long stopping_changes;
static long long reads; /* reads of the files the cut rule matches */

static void load_rules(void) {
    if (rule_count >= 0) {
        return;
    }
    rule_count = 0;
    const char* rules_text = getenv("TBX_FAULT");
    if (rules_text == NULL) {
        return;
    }
    char copy[2048];
    snprintf(copy, sizeof copy, "%s", rules_text);
    char* save = NULL;
    for (char* item = strtok_r(copy, ";", &save); item != NULL && rule_count < MAX_RULES;
         item = strtok_r(NULL, ";", &save)) {
        struct rule* r = &rules[rule_count];
        char* first = strchr(item, ':');
        char* last = strrchr(item, ':');
        if (first == NULL || last == first) {
            continue;
        }
        *first = '\0';
        *last = '\0';
        snprintf(r->kind, sizeof r->kind, "%s", item);
        snprintf(r->part, sizeof r->part, "%s", first + 1);
        r->number = atoll(last + 1);
        ++rule_count;
    }
}

static void path_of(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

static struct rule* find_rule(const char* kind, const char* path) {
    load_rules();
    for (int i = 0; i < rule_count; ++i) {
        if (strcmp(rules[i].kind, kind) == 0 && strstr(path, rules[i].part) != NULL) {
            return &rules[i];
        }
    }
    return NULL;
}

static void write_count(void) {
    const char* name = getenv("TBX_FAULT_COUNT");
    if (name != NULL) {
        FILE* f = fopen(name, "w");
        if (f != NULL) {
            fprintf(f, "%lld\n", changes);
            fclose(f);
        }
    }
}

/* Counts a changing call on path and kills the process when its turn has come. */
static void change(const char* path) {
    struct rule* stopping = find_rule("stop", path);
    if (stopping != NULL && ++stopping_changes == stopping->number) {
        raise(SIGSTOP);
    }
    struct rule* counting = find_rule("kill", path);
    if (counting == NULL) {
        counting = find_rule("count", path);
    }
    if (counting == NULL) {
        return;
    }
    if (changes == 0) {
        atexit(write_count);
    }
    ++changes;
    if (strcmp(counting->kind, "kill") == 0 && changes == counting->number) {
        raise(SIGKILL);
    }
}

#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (real_##name == NULL)              \
    real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

ssize_t read(int fd, void* buffer, size_t count) {
    REAL(read);
    REAL(lseek);
    char path[4096];
    path_of(fd, path, sizeof path);
    struct rule* r = find_rule("read", path);
    if (r != NULL) {
        off_t at = real_lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at <= r->number && r->number < at + (off_t)count) {
            errno = EIO;
            return -1;
        }
    }
    struct rule* cut = find_rule("cut", path);
    struct stat st;
    if (cut != NULL && ++reads == cut->number && fstat(fd, &st) == 0) {
        REAL(ftruncate);
        if (real_ftruncate(fd, st.st_size / 2) != 0) {
            return -1;
        }
    }
    struct rule* little = find_rule("short", path);
    if (little != NULL && count > (size_t)little->number) {
        count = (size_t)little->number;
    }
    return real_read(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    REAL(write);
    REAL(lseek);
    char path[4096];
    path_of(fd, path, sizeof path);
    change(path);
    struct rule* r = find_rule("space", path);
    if (r != NULL) {
        off_t at = real_lseek(fd, 0, SEEK_CUR);
        if (at >= r->number) {
            errno = ENOSPC;
            return -1;
        }
        if (at + (off_t)count > r->number) {
            count = (size_t)(r->number - at);
        }
    }
    return real_write(fd, buffer, count);
}

int ftruncate(int fd, off_t length) {
    REAL(ftruncate);
    char path[4096];
    path_of(fd, path, sizeof path);
    change(path);
    return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off_t length);
int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

int fsync(int fd) {
    REAL(fsync);
    char path[4096];
    path_of(fd, path, sizeof path);
    change(path);
    if (find_rule("sync", path) != NULL) {
        errno = EIO;
        return -1;
    }
    return real_fsync(fd);
}

int rename(const char* from, const char* to) {
    REAL(rename);
    change(to);
    return real_rename(from, to);
}

int unlink(const char* path) {
    REAL(unlink);
    change(path);
    return real_unlink(path);
}
