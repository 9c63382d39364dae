/* Watches a Qt program from the outside, loaded with LD_PRELOAD: it wraps
 * the calls that put a window's pixels to the X server (xcb_put_image and
 * xcb_shm_put_image, which Qt's xcb backing store uses), libjpeg's
 * jpeg_start_decompress (a picture being decoded; reading a header does not
 * call it), and the main thread's poll/ppoll (its event loop waiting for the
 * next timer).  The program itself knows nothing of it.
 *
 * BENCH_PROBE_OUT   the file the probe writes to (nothing happens without it)
 * BENCH_PROBE_MODE  "first" (default): after the first put, one round trip to
 *                   the server (so the pixels have reached it), then one line
 *                       first_frame_ns=<ns since BENCH_T0> cpu_ns=<CPU of all threads>
 *                       vmhwm_kb=<peak RSS> decodes=<n>
 *                   and the process ends at once (_exit(0));
 *                   "count": a line per event, and the program runs on:
 *                       P <monotonic ns> <process CPU ns> <wait ns> <x> <y> <w> <h>
 *                                                                   a put of that rectangle
 *                       D <monotonic ns> <process CPU ns> <wait ns> 0 0 0 0   a decode
 *                       T <monotonic ns> <process CPU ns> <wait ns> <wait ns before> <ms> 0 0
 *                                                                   the main thread woke from
 *                                                                   a wait of <ms> by its timeout
 *                   where <wait ns> is how long the program's main thread has
 *                   waited for a CPU so far (schedstat's run delay): what a
 *                   busy machine adds to the program's own timing.  A "T" is
 *                   a timer coming due: the event loop's poll ended by its
 *                   timeout, not by an event.
 * BENCH_T0          CLOCK_MONOTONIC in ns just before the program was exec'd
 *                   (bench_launch sets it).
 *
 * The clocks are read with the system call itself, so that libfaketime (or
 * anything else preloaded) cannot bend them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "probe_support.h"

/* The little of XCB's interface the probe needs, declared here so that it
 * builds without the XCB headers; the functions are looked up at run time in
 * the libxcb the program has loaded. */
typedef struct xcb_connection_t xcb_connection_t;
typedef struct {
    unsigned int sequence;
} xcb_void_cookie_t;
typedef struct {
    unsigned int sequence;
} xcb_get_input_focus_cookie_t;
typedef uint32_t xcb_drawable_t;
typedef uint32_t xcb_gcontext_t;

static struct probe_start probe = {PROBE_OFF, -1, -1, -1, -1};
static int first_done = 0;
static int decodes = 0;
static __thread long own_tid = -1;

__attribute__((constructor)) static void probe_init(void)
{
    /* The constructor runs on the main thread, which paints and puts. */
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
    return probe_next_symbol(name, library, probe.out_fd, "first_frame_probe");
}

static void log_event(char kind, int x, int y, int width, int height)
{
    char line[128];
    int n = snprintf(line, sizeof line, "%c %lld %lld %lld %d %d %d %d\n", kind,
                     probe_clock_ns(CLOCK_MONOTONIC), probe_clock_ns(CLOCK_PROCESS_CPUTIME_ID),
                     probe_run_delay_ns(probe.schedstat_fd), x, y, width, height);
    probe_write_all(probe.out_fd, line, (size_t)n);
}

/* Called after the real put of the rectangle (x, y, width, height) of a
 * window has been queued on `c`. */
static void after_put(xcb_connection_t* c, int x, int y, int width, int height)
{
    if (probe.mode == PROBE_COUNT) {
        log_event('P', x, y, width, height);
        return;
    }
    if (probe.mode != PROBE_FIRST || first_done)
        return;
    first_done = 1;
    /* Flushes the connection and waits for the answer: the server has taken
     * every request before it, the put included. */
    typedef xcb_get_input_focus_cookie_t (*request_fn)(xcb_connection_t*);
    typedef void* (*reply_fn)(xcb_connection_t*, xcb_get_input_focus_cookie_t, void**);
    request_fn request = (request_fn)next_symbol("xcb_get_input_focus", "libxcb.so.1");
    reply_fn reply = (reply_fn)next_symbol("xcb_get_input_focus_reply", "libxcb.so.1");
    free(reply(c, request(c), NULL));
    const long long now = probe_clock_ns(CLOCK_MONOTONIC);
    char line[160];
    int n = snprintf(line, sizeof line, "first_frame_ns=%lld cpu_ns=%lld vmhwm_kb=%ld decodes=%d\n",
                     probe.t0_ns >= 0 ? now - probe.t0_ns : -1, probe_clock_ns(CLOCK_PROCESS_CPUTIME_ID),
                     probe_peak_rss_kb(), decodes);
    probe_write_all(probe.out_fd, line, (size_t)n);
    _exit(0);
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable,
                                xcb_gcontext_t gc, uint16_t width, uint16_t height, int16_t dst_x,
                                int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,
                                const uint8_t* data)
{
    typedef xcb_void_cookie_t (*fn)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t,
                                    uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t,
                                    uint32_t, const uint8_t*);
    static fn real;
    if (!real)
        real = (fn)next_symbol("xcb_put_image", "libxcb.so.1");
    xcb_void_cookie_t cookie =
        real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
    after_put(c, dst_x, dst_y, width, height);
    return cookie;
}

/* xcb/shm.h is not needed for this one call; the segment is a plain id. */
xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x,
                                    uint16_t src_y, uint16_t src_width, uint16_t src_height,
                                    int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, uint32_t shmseg, uint32_t offset)
{
    typedef xcb_void_cookie_t (*fn)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                    uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int16_t,
                                    int16_t, uint8_t, uint8_t, uint8_t, uint32_t, uint32_t);
    static fn real;
    if (!real)
        real = (fn)next_symbol("xcb_shm_put_image", "libxcb-shm.so.0");
    xcb_void_cookie_t cookie = real(c, drawable, gc, total_width, total_height, src_x, src_y,
                                    src_width, src_height, dst_x, dst_y, depth, format, send_event,
                                    shmseg, offset);
    after_put(c, dst_x, dst_y, src_width, src_height);
    return cookie;
}

/* The main thread's event loop sleeping in poll (GLib's loop) or ppoll
 * (Qt's own) until its next timer or an event. */
static int timed_wait_done(int result, long long delay_before, int timeout_ms)
{
    if (result == 0) {
        char line[128];
        int n = snprintf(line, sizeof line, "T %lld %lld %lld %lld %d 0 0\n",
                         probe_clock_ns(CLOCK_MONOTONIC), probe_clock_ns(CLOCK_PROCESS_CPUTIME_ID),
                         probe_run_delay_ns(probe.schedstat_fd), delay_before, timeout_ms);
        probe_write_all(probe.out_fd, line, (size_t)n);
    }
    return result;
}

int poll(struct pollfd* fds, nfds_t nfds, int timeout)
{
    typedef int (*fn)(struct pollfd*, nfds_t, int);
    static fn real;
    if (!real)
        real = (fn)next_symbol("poll", "libc.so.6");
    if (probe.mode != PROBE_COUNT || timeout <= 0 || !on_main_thread())
        return real(fds, nfds, timeout);
    const long long before = probe_run_delay_ns(probe.schedstat_fd);
    return timed_wait_done(real(fds, nfds, timeout), before, timeout);
}

int ppoll(struct pollfd* fds, nfds_t nfds, const struct timespec* timeout, const sigset_t* sigmask)
{
    typedef int (*fn)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
    static fn real;
    if (!real)
        real = (fn)next_symbol("ppoll", "libc.so.6");
    if (probe.mode != PROBE_COUNT || !timeout || (timeout->tv_sec == 0 && timeout->tv_nsec == 0) ||
        !on_main_thread())
        return real(fds, nfds, timeout, sigmask);
    const long long before = probe_run_delay_ns(probe.schedstat_fd);
    const int ms = (int)(timeout->tv_sec * 1000 + timeout->tv_nsec / 1000000);
    return timed_wait_done(real(fds, nfds, timeout, sigmask), before, ms);
}

/* libjpeg's boolean is an int; the decompress object is passed through. */
int jpeg_start_decompress(void* cinfo)
{
    typedef int (*fn)(void*);
    static fn real;
    if (!real)
        real = (fn)next_symbol("jpeg_start_decompress", "libjpeg.so.62");
    ++decodes;
    if (probe.mode == PROBE_COUNT)
        log_event('D', 0, 0, 0, 0);
    return real(cinfo);
}
