/* Times the library's two sorts on the inputs that decide their cost:
 * random, ascending, descending, equal and NaN keys, at a few sizes.
 * Linked against the built module, as any caller of the library is.
 *   sort_times [SECONDS]: skip a size once a case took longer than that */
#define _POSIX_C_SOURCE 199309L
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "sorvane_mathlib.h"

/* the library's one host call (Announce), not made here */
void poststring(const char *s) { (void)s; }

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static void fill(float *a, long n, const char *keys)
{
    unsigned s = 12345;
    for (long i = 0; i < n; i++)
    {
        s = s * 1103515245u + 12345u;
        a[i] = !strcmp(keys, "random") ? (float)(s >> 8)
            : !strcmp(keys, "ascending") ? (float)i
            : !strcmp(keys, "descending") ? (float)(n - i)
            : !strcmp(keys, "equal") ? 1.0f : NAN;
    }
}

static void quick(float *a, long n) { QuickSort(a, 0, n); }
static void bubble(float *a, long n) { BubbleSort(a, n); }

int main(int argc, char **argv)
{
    const double limit = argc > 1 ? atof(argv[1]) : 60;
    static const char *const keys[] = {"random", "ascending", "descending", "equal", "NaN"};
    static const long sizes[] = {10000, 30000, 100000};
    static const struct { const char *name; void (*sort)(float *, long); } sorts[] = {
        {"QuickSort", quick}, {"BubbleSort", bubble}};
    float *a = malloc(sizeof(float) * 100000);
    if (!a)
        return 1;
    printf("sort\tkeys\tn\tseconds\n");
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 5; k++)
            for (int z = 0; z < 3; z++)
            {
                fill(a, sizes[z], keys[k]);
                const double t0 = now();
                sorts[s].sort(a, sizes[z]);
                const double t = now() - t0;
                printf("%s\t%s\t%ld\t%.4f\n", sorts[s].name, keys[k], sizes[z], t);
                fflush(stdout);
                if (t > limit)
                    break;
            }
    free(a);
    return 0;
}
