/* What the preloaded probes share: first_frame_probe.c (a Linux program's
 * puts through XCB) and wine_probe.c (a Wine process's puts through Xlib).
 * Hidden, so that nothing of it stands in for a symbol of the program. */
#ifndef BENCH_PROBE_SUPPORT_H
#define BENCH_PROBE_SUPPORT_H

#include <stddef.h>
#include <time.h>

#define PROBE_HIDDEN __attribute__((visibility("hidden")))

/* What a probe learns from its environment when it starts:
 *   BENCH_PROBE_OUT   the file to write to (the probe stays off without it)
 *   BENCH_PROBE_MODE  "count" for a line per event, else the first frame only
 *   BENCH_T0          CLOCK_MONOTONIC in ns just before the program's exec
 * Called from the probe's constructor, on the thread that becomes the
 * program's main thread: that thread's schedstat is opened in "count". */
enum probe_mode { PROBE_OFF, PROBE_FIRST, PROBE_COUNT };
struct probe_start {
    enum probe_mode mode;
    int out_fd;          /* -1 when off */
    long long t0_ns;     /* -1 unknown */
    int schedstat_fd;    /* -1 unless counting */
    long main_tid;
};
PROBE_HIDDEN struct probe_start probe_start_from_environment(void);

/* A clock read with the system call itself, so that libfaketime (or
 * anything else preloaded) cannot bend it; -1 on failure. */
PROBE_HIDDEN long long probe_clock_ns(clockid_t id);

/* The time a thread has spent waiting on a run queue, in ns, from its
 * /proc/thread-self/schedstat opened as `schedstat_fd`; -1 unknown. */
PROBE_HIDDEN long long probe_run_delay_ns(int schedstat_fd);

/* Writes all of `text` to `fd` (nothing when fd < 0). */
PROBE_HIDDEN void probe_write_all(int fd, const char* text, size_t size);

/* The real function: next in the global scope, or else in `library`,
 * already loaded, which may sit in the local scope of a plugin or driver
 * that opened it.  A function not found is said on `out_fd` as from
 * `probe`, and the process aborts. */
PROBE_HIDDEN void* probe_next_symbol(const char* name, const char* library, int out_fd,
                                     const char* probe);

/* The process's peak resident set (VmHWM) in KiB; -1 unknown. */
PROBE_HIDDEN long probe_peak_rss_kb(void);

#endif
