/* Watches a Windows program under Wine from the outside, loaded with
 * LD_PRELOAD into the Wine process: the Windows program itself knows
 * nothing of it.  Wine's X11 driver puts a window's pixels to the X server
 * with Xlib (XShmPutImage, or XPutImage without shared memory), from the
 * thread that owns the window, when that thread has painted and goes to
 * wait for its next message; the probe wraps those two calls.  A Windows
 * thread waiting for a message (or anything else) waits for the Wine server
 * to wake it: it reads a 16-byte wake-up reply from a pipe of its own, and
 * the probe wraps `read` to see the main thread wake.
 *
 * BENCH_PROBE_OUT   the file the probe writes to (nothing happens without it)
 * BENCH_PROBE_MODE  "first" (default): after the first put of at least
 *                   BENCH_PROBE_MIN_PUT pixels (1 unless given), one round
 *                   trip to the server (so the pixels have reached it), then
 *                   one line
 *                       first_frame_ns=<ns since BENCH_T0> cpu_ns=<CPU of all threads>
 *                       vmhwm_kb=<peak RSS> puts=<puts before it>
 *                   and the process ends at once (_exit(0));
 *                   "count": a line per event, and the program runs on:
 *                       P <monotonic ns> <process CPU ns> <wait ns> <x> <y> <w> <h>
 *                                                          a put of that rectangle
 *                       T <monotonic ns> <process CPU ns> <wait ns> <wait ns before> <ms> <r> 0
 *                                                          the main thread woken by the
 *                                                          server after <ms> of waiting,
 *                                                          having made <r> requests to
 *                                                          the server so far
 *                   where <wait ns> is how long the main thread has waited for
 *                   a CPU so far (schedstat's run delay): what a busy machine
 *                   adds to the program's own timing.
 * BENCH_T0          CLOCK_MONOTONIC in ns just before the Wine loader was
 *                   exec'd (bench_launch sets it).
 * BENCH_PID         the process to watch (bench_launch sets it): the Wine
 *                   processes it starts (the desktop's explorer.exe, when it
 *                   is not running yet) inherit the environment, and the
 *                   probe stays off in them.
 *
 * The clocks are read with the system call itself, so that libfaketime
 * (preloaded beside it to freeze the program's UTC clock) cannot bend them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "probe_support.h"

/* The little of Xlib's interface the probe needs, declared here so that it
 * builds without the X headers; the functions are looked up at run time in
 * the libX11 and libXext that Wine's X11 driver has loaded. */
typedef struct _XDisplay Display;
typedef struct _XGC* GC;
typedef struct _XImage XImage;
typedef unsigned long Drawable;
typedef int Bool;

/* The sizes of the Wine server's replies on the main thread's pipes: a
 * request's reply starts with 64 bytes, a wake-up is 16. */
enum { kReplySize = 64, kWakeUpSize = 16 };

static struct probe_start probe = {PROBE_OFF, -1, -1, -1, -1};
static long min_put = 1;
static int puts_seen = 0;
static int first_done = 0;
static int reply_fd = -1;
static long requests = 0;
static __thread long own_tid = -1;

__attribute__((constructor)) static void probe_init(void)
{
    const char* pid = getenv("BENCH_PID");
    if (pid && *pid && atol(pid) != (long)getpid())
        return;
    const char* min = getenv("BENCH_PROBE_MIN_PUT");
    if (min && atol(min) > 0)
        min_put = atol(min);
    /* The constructor runs on the process's first thread, which Wine makes
     * the Windows program's main thread: it owns the windows, paints and
     * puts. */
    probe = probe_start_from_environment();
}

static int on_main_thread(void)
{
    if (own_tid < 0)
        own_tid = syscall(SYS_gettid);
    return own_tid == probe.main_tid;
}

static void* next_symbol(const char* name, const char* library)
{
    return probe_next_symbol(name, library, probe.out_fd, "wine_probe");
}

/* Called after the real put of the rectangle (x, y, width, height) of a
 * window has been queued on `display`. */
static void after_put(Display* display, int x, int y, unsigned width, unsigned height)
{
    if (probe.mode == PROBE_COUNT) {
        char line[128];
        int n = snprintf(line, sizeof line, "P %lld %lld %lld %d %d %u %u\n",
                         probe_clock_ns(CLOCK_MONOTONIC), probe_clock_ns(CLOCK_PROCESS_CPUTIME_ID),
                         probe_run_delay_ns(probe.schedstat_fd), x, y, width, height);
        probe_write_all(probe.out_fd, line, (size_t)n);
        return;
    }
    if (probe.mode != PROBE_FIRST || first_done)
        return;
    ++puts_seen;
    if ((long)width * (long)height < min_put)
        return;
    first_done = 1;
    /* Flushes the connection and waits for the server's answer: it has
     * taken every request before it, the put included. */
    typedef int (*sync_fn)(Display*, Bool);
    static sync_fn sync;
    if (!sync)
        sync = (sync_fn)next_symbol("XSync", "libX11.so.6");
    sync(display, 0);
    const long long now = probe_clock_ns(CLOCK_MONOTONIC);
    char line[160];
    int n = snprintf(line, sizeof line, "first_frame_ns=%lld cpu_ns=%lld vmhwm_kb=%ld puts=%d\n",
                     probe.t0_ns >= 0 ? now - probe.t0_ns : -1, probe_clock_ns(CLOCK_PROCESS_CPUTIME_ID),
                     probe_peak_rss_kb(), puts_seen - 1);
    probe_write_all(probe.out_fd, line, (size_t)n);
    _exit(0);
}

int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x,
              int dest_y, unsigned width, unsigned height)
{
    typedef int (*fn)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
    static fn real;
    if (!real)
        real = (fn)next_symbol("XPutImage", "libX11.so.6");
    int result = real(display, d, gc, image, src_x, src_y, dest_x, dest_y, width, height);
    after_put(display, dest_x, dest_y, width, height);
    return result;
}

Bool XShmPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y,
                  int dst_x, int dst_y, unsigned width, unsigned height, Bool send_event)
{
    typedef Bool (*fn)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned,
                       Bool);
    static fn real;
    if (!real)
        real = (fn)next_symbol("XShmPutImage", "libXext.so.6");
    Bool result = real(display, d, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
    after_put(display, dst_x, dst_y, width, height);
    return result;
}

/* Every read of the process comes through here; only the main thread's
 * reads of a wake-up from the server are timed.  The server's replies to
 * requests come on another pipe, in reads of 64 bytes and then of the
 * reply's data (which may be 16 bytes too): that pipe is told apart by its
 * 64-byte reads, which come first. */
ssize_t read(int fd, void* buffer, size_t count)
{
    typedef ssize_t (*fn)(int, void*, size_t);
    static fn real;
    if (!real)
        real = (fn)next_symbol("read", "libc.so.6");
    if (probe.mode != PROBE_COUNT || (count != kReplySize && count != kWakeUpSize) ||
        !on_main_thread())
        return real(fd, buffer, count);
    if (count == kReplySize) {
        reply_fd = fd;
        ++requests;
        return real(fd, buffer, count);
    }
    if (fd == reply_fd)
        return real(fd, buffer, count);
    const long long delay_before = probe_run_delay_ns(probe.schedstat_fd);
    const long long before = probe_clock_ns(CLOCK_MONOTONIC);
    const ssize_t result = real(fd, buffer, count);
    if (result == kWakeUpSize) {
        const long long now = probe_clock_ns(CLOCK_MONOTONIC);
        char line[128];
        int n = snprintf(line, sizeof line, "T %lld %lld %lld %lld %lld %ld 0\n", now,
                         probe_clock_ns(CLOCK_PROCESS_CPUTIME_ID), probe_run_delay_ns(probe.schedstat_fd),
                         delay_before, (now - before) / 1000000, requests);
        probe_write_all(probe.out_fd, line, (size_t)n);
    }
    return result;
}
