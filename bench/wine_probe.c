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
 * BENCH_PROBE_GRAPHICS_OUT  in "first" mode, a file that gets one more line
 *                   at the first frame: what of the graphics stack the process
 *                   has loaded by then, and its threads
 *                       graphics=<Direct3D, DXGI, OpenGL, Vulkan and Mesa
 *                                 libraries mapped, comma-separated, or ->
 *                       threads=<the names of the threads but the main one,
 *                                each with its count, or ->
 *                   (Mesa's llvmpipe threads come with an OpenGL context.)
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
#include <ctype.h>
#include <dirent.h>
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

/* Appends `word` to the comma-separated `list` (of `size` bytes) unless it
 * is there already. */
static void add_once(char* list, size_t size, const char* word)
{
    size_t length = strlen(word);
    for (const char* at = list; (at = strstr(at, word)) != NULL; at += length) {
        if ((at == list || at[-1] == ',') && (at[length] == ',' || at[length] == '\0'))
            return;
    }
    if (strlen(list) + length + 2 > size)
        return;
    if (*list)
        strcat(list, ",");
    strcat(list, word);
}

/* Whether a mapped file's name is one of the graphics stack's: Direct3D and
 * DXGI (Wine's PE builtins and wined3d), OpenGL (opengl32.dll and the Unix
 * libGL/GLX/EGL), Vulkan, and Mesa's drivers and its LLVM. */
static int is_graphics(const char* name)
{
    static const char* const prefixes[] = {"d3d", "dxgi", "wined3d", "ddraw", "d2d1", "dcomp",
                                           "opengl32", "libgl.", "libglx", "libegl", "libgallium",
                                           "libllvm", "libvulkan", "vulkan-1", "winevulkan"};
    char lower[256];
    size_t i = 0;
    for (; name[i] && i < sizeof lower - 1; ++i)
        lower[i] = (char)tolower((unsigned char)name[i]);
    lower[i] = '\0';
    for (size_t k = 0; k < sizeof prefixes / sizeof prefixes[0]; ++k)
        if (strncmp(lower, prefixes[k], strlen(prefixes[k])) == 0)
            return 1;
    return strstr(lower, "_dri.so") != NULL;
}

/* One line to BENCH_PROBE_GRAPHICS_OUT: the graphics libraries the process
 * has mapped, and its threads but the main one (see the top). */
static void write_graphics(void)
{
    const char* path = getenv("BENCH_PROBE_GRAPHICS_OUT");
    if (!path || !*path)
        return;
    static char modules[2048], threads[2048];
    modules[0] = threads[0] = '\0';
    FILE* maps = fopen("/proc/self/maps", "r");
    char line[1024];
    while (maps && fgets(line, sizeof line, maps)) {
        char* name = strrchr(line, '/');
        if (!name)
            continue;
        ++name;
        name[strcspn(name, "\n")] = '\0';
        if (is_graphics(name))
            add_once(modules, sizeof modules, name);
    }
    if (maps)
        fclose(maps);
    /* Thread names with their counts: "name*count". */
    static char names[64][16];
    static int counts[64];
    int distinct = 0;
    DIR* tasks = opendir("/proc/self/task");
    for (struct dirent* task; tasks && (task = readdir(tasks)) != NULL;) {
        if (task->d_name[0] == '.' || atol(task->d_name) == probe.main_tid)
            continue;
        char comm_path[64], comm[16] = "";
        snprintf(comm_path, sizeof comm_path, "/proc/self/task/%.24s/comm", task->d_name);
        FILE* file = fopen(comm_path, "r");
        if (file) {
            if (fgets(comm, sizeof comm, file))
                comm[strcspn(comm, "\n")] = '\0';
            fclose(file);
        }
        int k = 0;
        while (k < distinct && strcmp(names[k], comm) != 0)
            ++k;
        if (k == distinct && distinct < 64) {
            snprintf(names[k], sizeof names[k], "%s", comm);
            counts[k] = 0;
            ++distinct;
        }
        if (k < distinct)
            ++counts[k];
    }
    if (tasks)
        closedir(tasks);
    for (int k = 0; k < distinct; ++k) {
        char entry[32];
        snprintf(entry, sizeof entry, "%.15s*%d", names[k], counts[k]);
        add_once(threads, sizeof threads, entry);
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char out[4200];
    int n = snprintf(out, sizeof out, "graphics=%s threads=%s\n", *modules ? modules : "-",
                     *threads ? threads : "-");
    probe_write_all(fd, out, (size_t)n < sizeof out ? (size_t)n : sizeof out - 1);
    close(fd);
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
    write_graphics();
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
