/* A program with Pd compiled in through libpd, standing in for
 * `pd -nogui -batch -noaudio`: it takes the options the end-to-end tests
 * give pd (-path, -r, -open; the others are pd's and change nothing here),
 * runs the patch block by block as fast as it can and stops when the patch
 * sends "pd quit".  Like most programs that embed Pd it leaves the
 * processor's floating-point modes as it found them, so subnormal numbers
 * are computed as such (pd itself flushes them); -flush sets flush-to-zero
 * and denormals-are-zero as pd does.
 *
 * Built with SORVANE_LINKED the filter is linked in (libsorvane.a) and set
 * up right after libpd_init(), as an app that cannot load modules does;
 * otherwise Pd loads the module from the search path.
 *
 * -time FROM TO prints to stdout the median time of one block over the
 * blocks FROM to TO - 1 (microseconds), for benchmarks. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif
#include "z_libpd.h"

#ifdef SORVANE_LINKED
void sorvane_tilde_setup(void);
#endif

static int quit, started;

/* the console, as pd -stderr writes it (libpd_init's own version line
   left out: pd does not print one) */
static void print(const char *s)
{
    if (started)
        fputs(s, stderr);
}

static void message(const char *recv, const char *sel, int argc, t_atom *argv)
{
    (void)argc; (void)argv;
    if (!strcmp(recv, "pd") && !strcmp(sel, "quit"))
        quit = 1;
}

static double now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec * 1e-3;
}

static int by_value(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv)
{
    const char *open = 0;
    int sr = 44100, flush = 0;
    long from = -1, to = -1, limit = 1000000;   /* blocks: about 6 minutes at 44.1 kHz */
    libpd_set_printhook(print);
    libpd_set_messagehook(message);
    libpd_init();
    started = 1;
#ifdef SORVANE_LINKED
    sorvane_tilde_setup();
#endif
    for (int i = 1; i < argc; i++)
    {
        if (!strcmp(argv[i], "-path") && i + 1 < argc)
            libpd_add_to_search_path(argv[++i]);
        else if (!strcmp(argv[i], "-r") && i + 1 < argc)
            sr = atoi(argv[++i]);
        else if (!strcmp(argv[i], "-open") && i + 1 < argc)
            open = argv[++i];
        else if (!strcmp(argv[i], "-flush"))
            flush = 1;
        else if (!strcmp(argv[i], "-time") && i + 2 < argc)
            from = atol(argv[i + 1]), to = atol(argv[i + 2]), i += 2;
    }
    if (!open)
    {
        fprintf(stderr, "usage: %s [-path DIR]... [-r SR] [-flush] [-time FROM TO] -open PATCH\n", argv[0]);
        return 2;
    }
    if (flush)
    {
#if defined(__x86_64__)
        _mm_setcsr(_mm_getcsr() | 0x8040);
#else
        fprintf(stderr, "-flush: x86-64 only\n");
        return 2;
#endif
    }
    libpd_bind("pd");   /* to see "pd quit" */
    libpd_init_audio(1, 1, sr);
    const char *slash = strrchr(open, '/');
    char dir[4096] = ".";
    if (slash)
        snprintf(dir, sizeof(dir), "%.*s", (int)(slash - open), open);
    if (!libpd_openfile(slash ? slash + 1 : open, dir))
    {
        fprintf(stderr, "%s: can't open\n", open);
        return 1;
    }
    float in[64] = {0}, out[64];
    double *times = to > from && from >= 0 ? calloc(to - from, sizeof(double)) : 0;
    for (long b = 0; !quit && b < limit; b++)
    {
        double t0 = times && b >= from && b < to ? now_us() : 0;
        libpd_process_raw(in, out);
        if (t0)
            times[b - from] = now_us() - t0;
        if (times && b + 1 == to)
        {
            qsort(times, to - from, sizeof(double), by_value);
            printf("%.3f\n", times[(to - from) / 2]);
            fflush(stdout);
        }
    }
    return quit ? 0 : 1;
}
