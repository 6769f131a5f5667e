/* sorvane_response: print the frequency response of the filter's own
 * coefficient design (filter/design.h, the code the object runs), for the
 * plots in doc/ and for checking the help patch's measured graph.
 *
 *   sorvane_response [-order N | -lr N] TYPE FREQ Q GAIN [SR [F1 F2 ...]]
 *   sorvane_response --list-types
 *
 * prints one line per frequency: Hz, magnitude in dB, phase in degrees.
 * -order N (2, 4, 6, 8) and -lr N (2, 4, 8) give the response of the
 * cascade of N/2 sections that the object's flags of those names make
 * (filter/cascade.h): the product of its sections' responses.
 * Without frequencies it uses 400 points on a log axis from 10 Hz to SR/2.
 * --list-types prints the table of types, one per line: code, name,
 * whether it uses the gain ("gain" or "-"), the prototype H(s). */
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "cascade.h"
#include "design.h"

static int parse_type(const char *name)
{
    for (const auto &t : sorvane::TYPES)
        if (!strcmp(name, t.name))
            return t.code;
    return -1;
}

static bool parse_number(const char *s, double *v)
{
    char *end;
    *v = strtod(s, &end);
    return end != s && !*end;
}

/* H(e^jw) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) */
static std::complex<double> response_at(const sorvane::Coefs &k, double hz, double sr)
{
    std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / sr), z2 = z1 * z1;
    return (k.b0 + k.b1 * z1 + k.b2 * z2) / (1.0 + k.a1 * z1 + k.a2 * z2);
}

int main(int argc, char **argv)
{
    double freq, q, gain, sr = 48000;
    const char *self = argv[0];
    int align = sorvane::BUTTERWORTH, order = 2;
    if (argc > 2 && (!strcmp(argv[1], "-order") || !strcmp(argv[1], "-lr")))
    {
        double n;
        align = !strcmp(argv[1], "-lr") ? sorvane::LINKWITZ_RILEY : sorvane::BUTTERWORTH;
        if (!parse_number(argv[2], &n) || n != (int)n || !sorvane::cascade_order_ok(align, (int)n))
        {
            fprintf(stderr, "%s: %s %s: use %s\n", self, argv[1], argv[2],
                align == sorvane::LINKWITZ_RILEY ? "2, 4 or 8" : "2, 4, 6 or 8");
            return 2;
        }
        order = (int)n;
        argc -= 2, argv += 2;
        argv[0] = (char *)self;
    }
    if (argc == 2 && !strcmp(argv[1], "--list-types"))
    {
        for (const auto &t : sorvane::TYPES)
            printf("%d\t%s\t%s\t%s\n", t.code, t.name, t.uses_gain ? "gain" : "-",
                t.response);
        return 0;
    }
    int type = argc > 1 ? parse_type(argv[1]) : -1;
    if (argc > 1 && type < 0 && strcmp(argv[1], "-h") && strcmp(argv[1], "--help"))
        fprintf(stderr, "%s: unknown type: %s\n", argv[0], argv[1]);
    if (argc < 5 || type < 0 || !parse_number(argv[2], &freq) ||
        !parse_number(argv[3], &q) || !parse_number(argv[4], &gain) ||
        (argc > 5 && (!parse_number(argv[5], &sr) || sr <= 0)))
    {
        fprintf(stderr, "usage: %s [-order N | -lr N] TYPE FREQ Q GAIN [SR [F1 F2 ...]]\n"
            "       %s --list-types\n  TYPE:", argv[0], argv[0]);
        for (const auto &t : sorvane::TYPES)
            fprintf(stderr, " %s", t.name);
        fprintf(stderr, "\n");
        return 2;
    }
    sorvane::Coefs k[sorvane::MAXSECTIONS];
    const int nsec = sorvane::cascade_design(type, align, order, (float)freq, (float)q,
        (float)gain, (float)sr, k);

    std::vector<double> hz;
    for (int i = 6; i < argc; i++)
    {
        double f;
        if (!parse_number(argv[i], &f))
        {
            fprintf(stderr, "%s: not a frequency: %s\n", argv[0], argv[i]);
            return 2;
        }
        hz.push_back(f);
    }
    if (hz.empty())
        for (int i = 0; i < 400; i++)
            hz.push_back(10.0 * std::pow(sr / 20.0, i / 399.0));

    for (double f : hz)
    {
        std::complex<double> h = 1;
        for (int i = 0; i < nsec; i++)
            h *= response_at(k[i], f, sr);
        printf("%.6g\t%.6f\t%.4f\n", f, 20.0 * std::log10(std::abs(h)),
            std::arg(h) * 180.0 / M_PI);
    }
    return 0;
}
