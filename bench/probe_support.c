/* See probe_support.h. */
#define _GNU_SOURCE
#include "probe_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

/* The mode is set only once the output file is open, so both early returns leave the probe off. */
struct probe_start probe_start_from_environment(void)
{
    struct probe_start start = {PROBE_OFF, -1, -1, -1, -1};
    const char* out = getenv("BENCH_PROBE_OUT");
    if (!out || !*out)
        return start;
    const char* mode = getenv("BENCH_PROBE_MODE");
    const char* t0 = getenv("BENCH_T0");
    if (t0 && *t0)
        start.t0_ns = atoll(t0);
    /* Appending keeps lines already in the file; close-on-exec keeps the descriptor out of
       programs the process execs. */
    start.out_fd = open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (start.out_fd < 0)
        return start;
    start.mode = mode && strcmp(mode, "count") == 0 ? PROBE_COUNT : PROBE_FIRST;
    if (start.mode == PROBE_COUNT)
        start.schedstat_fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    start.main_tid = syscall(SYS_gettid);
    return start;
}

long long probe_clock_ns(clockid_t id)
{
    struct timespec ts;
    if (syscall(SYS_clock_gettime, id, &ts) != 0)
        return -1;
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long long probe_run_delay_ns(int schedstat_fd)
{
    char buffer[128];
    if (schedstat_fd < 0)
        return -1;
    /* Reading at offset 0 each time lets one open descriptor serve every call, with fresh figures
       and no seek. */
    ssize_t n = pread(schedstat_fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return -1;
    buffer[n] = '\0';
    /* The run delay is the second field: "5000 1200 7" gives 1200. */
    const char* second = strchr(buffer, ' ');
    return second ? atoll(second + 1) : -1;
}

void probe_write_all(int fd, const char* text, size_t size)
{
    if (fd < 0)
        return;
    while (size > 0) {
        /* A write may take only part of the text, so the loop goes on from where it stopped. */
        ssize_t n = write(fd, text, size);
        if (n <= 0)
            return;
        text += n;
        size -= (size_t)n;
    }
}

void* probe_next_symbol(const char* name, const char* library, int out_fd, const char* probe)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        /* RTLD_NOLOAD yields a handle only if the library is already loaded; the handle stays
           open, which keeps the symbol valid. */
        void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            symbol = dlsym(handle, name);
    }
    if (!symbol) {
        static const char message[] = ": a wrapped function is not loaded: ";
        probe_write_all(out_fd, probe, strlen(probe));
        probe_write_all(out_fd, message, sizeof message - 1);
        probe_write_all(out_fd, name, strlen(name));
        probe_write_all(out_fd, "\n", 1);
        /* Callers can therefore use the result without a null check. */
        abort();
    }
    return symbol;
}

long probe_peak_rss_kb(void)
{
    char buffer[4096];
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return -1;
    buffer[n] = '\0';
    const char* line = strstr(buffer, "VmHWM:");
    /* Skips the six characters of the label; atol passes the blanks and stops at the unit, so
       "VmHWM: 5120 kB" gives 5120. */
    return line ? atol(line + 6) : -1;
}
