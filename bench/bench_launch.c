/* bench_launch PROGRAM [ARG...]: runs PROGRAM with BENCH_T0 set to the
 * monotonic clock in ns taken just before it is exec'd, so that start-up is
 * timed from the moment the program starts loading, and BENCH_PID to its
 * process id (the program's own, as exec keeps it; the processes it starts
 * in turn have others).
 * bench_launch --now: prints the monotonic clock in ns (the clock the probe
 * writes its times in). */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_launch --now | PROGRAM [ARG...]\n");
        return 2;
    }
    if (strcmp(argv[1], "--now") == 0) {
        printf("%lld\n", now_ns());
        return 0;
    }
    char t0[32];
    snprintf(t0, sizeof t0, "%lld", now_ns());
    setenv("BENCH_T0", t0, 1);
    char pid[32];
    snprintf(pid, sizeof pid, "%ld", (long)getpid());
    setenv("BENCH_PID", pid, 1);
    execvp(argv[1], argv + 1);
    perror(argv[1]);
    return 127;
}
