/* A plain C caller of the float library: includes the header, links against
 * the built module and calls every function through its exported name,
 * ComplexNumber passed and returned by value.  The module's console line
 * goes to the poststring below, standing in for the host's. */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "sorvane_mathlib.h"

/* Runs each library function on fixed inputs and compares the results with expected values by bit
   pattern. Failures are printed and counted without stopping the run, so one run reports every
   mismatch, and main turns the count into the exit status. The text and number of console posts
   are kept here for the check near the end of main. */
static char posted[512];
static int nposted;

/* Must keep external linkage so the module can resolve it. Each call overwrites the last text, so
   only the counter reveals a second line. */
void poststring(const char *s)
{
    snprintf(posted, sizeof(posted), "%s", s);
    nposted++;
}

static int failures;

static uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

static void check(const char *what, float got, float want)
{
    /* Comparing bits tells -0.0 from 0.0, which == would not; a NaN matches whatever its sign and
       payload. */
    int same = isnan(want) ? isnan(got) : bits(got) == bits(want);
    if (!same)
    {
        printf("FAIL %s: got %.9g (0x%08x), want %.9g (0x%08x)\n",
            what, got, (unsigned)bits(got), want, (unsigned)bits(want));
        failures++;
    }
}

#define CHECK(call, want) check(#call, (call), (want))
/* The call is evaluated once, then each part is checked under its own label. */
#define CHECKC(call, want_re, want_im) do { ComplexNumber z_ = (call); \
    check(#call " re", z_.re, (want_re)); \
    check(#call " im", z_.im, (want_im)); } while (0)

int main(void)
{
    const float inf = INFINITY;
    const float v[] = {1, 2, 3};
    ComplexNumber a = Complex(1, 2), b = Complex(3, 4);

    CHECK(Absolute(-0.0f), 0.0f);
    CHECK(Power(2, 10), 1024);
    CHECK(Cosine(0), 1);
    CHECK(ArcCosine(1), 0);
    CHECK(HyperbolicCosine(0), 1);
    CHECK(ArcHyperbolicCosine(1), 0);
    CHECK(Sine(0), 0);
    CHECK(ArcTangent(0), 0);
    CHECK(ArcTangent2(0, -1), 3.14159274f);
    CHECK(SquareRoot(9), 3);
    /* The result keeps the dividend's sign: -5.5 + 2 * 2 = -1.5. */
    CHECK(Modulo(-5.5f, 2), -1.5f);
    CHECK(Reciprocal(-0.0f), -inf);
    CHECK(Lerp(2, 4, 0.5f), 3);
    CHECK((float)StringMatch("abc", "abc"), 1);
    CHECK((float)StringMatch("abc", "abd"), 0);
    CHECK(FixNan(NAN), 0);
    CHECK(FixInf(-inf), -3.40282347e38f);
    CHECK(FixNanInf(inf), 3.40282347e38f);
    CHECK(DegToRad(27), 0.471238911f);
    CHECK(DegToTurn(90), 0.25f);
    CHECK(RadToDeg(9), 515.661987f);
    CHECK(RadToTurn(3.14159274f), 0.5f);
    CHECK(TurnToDeg(0.25f), 90);
    CHECK(TurnToRad(5), 31.4159260f);
    /* Halves go away from zero; rounding to even would give -2. */
    CHECK(Round(-2.5f), -3);
    CHECK(Clip(2, 0, 1), 1);
    CHECK(ClipMin(-0.0f, 0.0f), 0.0f);
    CHECK(ClipMax(2, 1), 1);
    CHECK(NormalizedSinc(0.5f), 0.636619747f);
    CHECK(AToDb(10), 20);
    CHECK(DbToA(-6), 0.501187205f);
    /* 4 - 2 pi = -2.283... */
    CHECK(WrapPosNegPi(4), -2.28318572f);
    CHECK(Hermite(0.5f, 0, 1, 2, 3), 1.5f);

    CHECKC(Complex(-0.0f, 5), -0.0f, 5);
    CHECKC(ComplexAdd(a, b), 4, 6);
    CHECKC(ComplexSubtract(a, b), -2, -2);
    CHECKC(ComplexMultiply(a, b), -5, 10);
    CHECKC(ComplexDivide(a, b), 0.44f, 0.08f);
    /* (1 - 2i) squared is 1 - 4 - 4i = -3 - 4i. */
    CHECKC(ComplexSquareRoot(Complex(-3, -4)), 1, -2);
    CHECKC(RealComplexMultiply(2, Complex(1, -3)), 2, -6);
    CHECK(ComplexAbsolute(b), 5);

    CHECK(Polynomial(v, 2, 1), 18);
    CHECK(Polynomial(v, (int64_t)-1, 1), NAN);
    CHECK(BesselI0(-3), 3);
    CHECK(BesselI0(15), expf(15));

    Announce("from C");
    /* A count of one also proves that none of the calls above posted anything. */
    if (nposted != 1 || strcmp(posted, "from C - Quorvath\n") != 0)
    {
        printf("FAIL Announce: %d lines, last \"%s\"\n", nposted, posted);
        failures++;
    }

    if (failures)
        return 1;
    printf("all library functions called from C\n");
    return 0;
}
