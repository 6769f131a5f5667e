/* Hostile calls into the float library.  Each case runs in a child process,
 * so a fault, a hang or (in the sanitizer build) a report fails that case
 * alone, and every array stands against an inaccessible page, so a read or
 * write one element past either end of what the call may touch faults. */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "../unit/small_stack.h"
#include "fake_pd.h"
#include "float_bits.h"
#include "sorvane_mathlib.h"

namespace {

/* ---------------- guard pages ------------------------------------------ */

enum Side { TAIL, HEAD };   /* which end of the array touches the guard */

/* n elements of T between two PROT_NONE pages, flush against one of them */
template <typename T>
class PageFenced {
public:
    PageFenced(size_t n, Side side) : n_(n)
    {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t bytes = n * sizeof(T), span = (bytes + page - 1) / page * page;
        size_ = span + 2 * page;
        base_ = (char *)mmap(nullptr, size_, PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base_ == MAP_FAILED)
            abort();
        mprotect(base_, page, PROT_NONE);
        mprotect(base_ + page + span, page, PROT_NONE);
        data_ = (T *)(side == TAIL ? base_ + page + span - bytes : base_ + page);
    }
    ~PageFenced() { munmap(base_, size_); }
    PageFenced(const PageFenced &) = delete;
    PageFenced &operator=(const PageFenced &) = delete;

    T *data() { return data_; }
    T &operator[](size_t i) { return data_[i]; }
    std::vector<T> values() const { return std::vector<T>(data_, data_ + n_); }
    void fill(const std::vector<T> &v) { std::copy(v.begin(), v.end(), data_); }

private:
    char *base_;
    size_t size_, n_;
    T *data_;
};

/* a page that no call may touch at all */
float *untouchable()
{
    static void *p = mmap(nullptr, (size_t)sysconf(_SC_PAGESIZE), PROT_NONE,
        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return (float *)p;
}

/* ---------------- separate process ------------------------------------- */

/* Run fn in a child; it passes when the child ends normally without a
 * failed expectation.  The alarm turns a hang into a failure. */
template <typename F>
void in_child(const std::string &what, F fn, unsigned seconds = 120)
{
    SCOPED_TRACE(what);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        alarm(seconds);
        fn();
        fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "killed by signal " << WTERMSIG(status) << " ("
                      << strsignal(WTERMSIG(status)) << ")";
    else
        EXPECT_EQ(WEXITSTATUS(status), 0) << "child failed (see its output above)";
}

/* ---------------- sorting --------------------------------------------- */

struct SortJob {
    float *keys;
    int64_t n;
};

void *quicksort_job(void *arg)
{
    SortJob *job = (SortJob *)arg;
    QuickSort(job->keys, 0, job->n);
    return nullptr;
}

/* QuickSort of 50,000 keys on a thread with a 256 KiB stack: equal keys
 * and descending keys are the inputs that nest deepest, NaNs send every
 * element into one part. */
TEST(HostileQuickSort, FiftyThousandKeysOnASmallStackAgainstGuardPages)
{
    const int64_t n = 50000;
    struct Input {
        const char *name;
        float (*key)(int64_t i);
    } inputs[] = {
        {"equal", [](int64_t) { return 1.0f; }},
        {"descending", [](int64_t i) { return (float)(n - i); }},
        {"all NaN", [](int64_t) { return NAN; }},
    };
    for (const Input &in : inputs)
        for (Side side : {TAIL, HEAD})
            in_child(std::string(in.name) + (side == TAIL ? ", tail" : ", head"), [&] {
                PageFenced<float> keys(n, side);
                for (int64_t i = 0; i < n; i++)
                    keys[i] = in.key(i);
                SortJob job{keys.data(), n};
                ASSERT_TRUE(run_on_small_stack(quicksort_job, &job));
                std::vector<float> v = keys.values();
                EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
                EXPECT_EQ(std::count_if(v.begin(), v.end(), [](float f) { return std::isnan(f); }),
                          std::isnan(in.key(0)) ? n : 0);
            });
}

/* Small arrays and odd ranges: only array[begin .. end-1] is touched. */
TEST(HostileQuickSort, RangesTouchOnlyTheirElements)
{
    in_child("ranges", [] {
        for (int64_t n = 0; n <= 40; n++)
            for (Side side : {TAIL, HEAD})
            {
                PageFenced<float> a(n, side);
                for (int64_t i = 0; i < n; i++)
                    a[i] = (float)((i * 7919) % 13) - (i % 3 ? 0.0f : NAN);
                QuickSort(a.data(), 0, n);
                /* the non-NaN keys come out ascending among themselves */
                std::vector<float> v = a.values(), num;
                for (float f : v)
                    if (!std::isnan(f))
                        num.push_back(f);
                EXPECT_TRUE(std::is_sorted(num.begin(), num.end())) << n;
            }
        /* ranges of fewer than two elements, however written, read nothing */
        const int64_t none[][2] = {{0, 0}, {0, 1}, {5, 5}, {5, 6}, {3, 1}, {0, -1},
            {INT64_MAX, INT64_MAX}, {INT64_MAX, INT64_MIN}, {INT64_MIN, INT64_MIN + 1},
            {INT64_MAX - 1, INT64_MAX}, {INT64_MIN, INT64_MIN}, {1, INT64_MIN}};
        for (const auto &r : none)
            QuickSort(untouchable(), r[0], r[1]);
    });
}

/* BubbleSort with a length of 2^40 on a small array returns at once and
 * reads nothing; so does every length whose pass bound does not fit. */
TEST(HostileBubbleSort, HugeAndNonPositiveLengthsReadNothing)
{
    in_child("lengths", [] {
        for (int64_t len : {INT64_C(1) << 40, (INT64_C(1) << 31) + 1, INT64_C(1) << 32,
                            INT64_MAX, INT64_C(1), INT64_C(0), INT64_C(-1), INT64_MIN})
            BubbleSort(untouchable(), len);
        for (int64_t n = 2; n <= 40; n++)
            for (Side side : {TAIL, HEAD})
            {
                PageFenced<float> a(n, side);
                for (int64_t i = 0; i < n; i++)
                    a[i] = (float)(n - i);
                BubbleSort(a.data(), n);
                std::vector<float> v = a.values();
                EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
            }
    }, 20);
}

/* ---------------- rotation -------------------------------------------- */

/* Shifts INT64_MIN, INT64_MAX and +-2^62 return at once with the floor
 * modulo rotation, for lengths from 1 to a few pages; a length of 0 or
 * below touches neither array. */
TEST(HostileRotateArray, ExtremeShiftsAndLengths)
{
    const int64_t p62 = INT64_C(1) << 62;
    const int64_t shifts[] = {INT64_MIN, INT64_MAX, p62, -p62, INT64_MIN + 1, INT64_MAX - 1};
    in_child("shifts", [&] {
        for (int64_t len : {1, 2, 3, 5, 7, 64, 1000, 4097})
            for (int64_t shift : shifts)
                for (Side side : {TAIL, HEAD})
                {
                    PageFenced<float> a(len, side), scratch(len, side);
                    for (int64_t i = 0; i < len; i++)
                        a[i] = (float)i;
                    RotateArray(a.data(), scratch.data(), shift, len);
                    int64_t r = shift % len;
                    if (r < 0)
                        r += len;
                    for (int64_t i = 0; i < len; i++)
                        ASSERT_EQ(a[(i + r) % len], (float)i) << len << " " << shift;
                }
        for (int64_t len : {INT64_C(0), INT64_C(-1), INT64_C(-4096), INT64_MIN})
            for (int64_t shift : {INT64_C(0), INT64_C(1), INT64_C(-1), INT64_MIN, INT64_MAX, p62})
                RotateArray(untouchable(), untouchable(), shift, len);
    }, 20);
}

/* ---------------- spectrum packing ------------------------------------ */

/* Sizes -1, 0 and 1 touch nothing; 2 and 3 move only two real parts and
 * never touch imag; from 4 on each array is read or written exactly over
 * its declared elements (packed n, real h + 1, imag h with imag[0] unused),
 * and an odd size's last packed element is never touched. */
TEST(HostileSpectrum, SizesAroundTheEdgesStayInsideTheirArrays)
{
    in_child("sizes", [] {
        for (int64_t size : {INT64_C(-1), INT64_C(0), INT64_C(1), INT64_C(-2), INT64_MIN})
        {
            MayerRealFFTUnpack(untouchable(), untouchable(), untouchable(), size);
            MayerRealIFFTPack(untouchable(), untouchable(), untouchable(), size);
        }
        for (int64_t size = 2; size <= 70; size++)
            for (Side side : {TAIL, HEAD})
            {
                const int64_t h = size / 2;
                PageFenced<float> packed(2 * h, side), real(h + 1, side);
                /* imag[1 .. h-1]; sizes 2 and 3 get no imag at all */
                PageFenced<float> imag(h - 1, side);
                float *im = h > 1 ? imag.data() - 1 : untouchable();
                for (int64_t i = 0; i < 2 * h; i++)
                    packed[i] = (float)(i + 1);
                MayerRealFFTUnpack(packed.data(), real.data(), im, size);
                for (int64_t k = 0; k <= h; k++)
                    ASSERT_EQ(real[k], (float)(k + 1)) << size;
                for (int64_t k = 1; k < h; k++)
                    ASSERT_EQ(im[k], -(float)(2 * h - k + 1)) << size;
                for (int64_t i = 0; i < 2 * h; i++)
                    packed[i] = 0;
                MayerRealIFFTPack(packed.data(), real.data(), im, size);
                for (int64_t i = 0; i < 2 * h; i++)
                    ASSERT_EQ(packed[i], (float)(i + 1)) << size;
            }
    }, 20);
}

/* ---------------- scalar and complex functions ------------------------ */

const float kSpecial[] = {
    NAN, -NAN, from_bits(0x7fc12345u), from_bits(0x7f800001u) /* signalling */,
    INFINITY, -INFINITY, 0.0f, -0.0f,
    1e-45f, -1e-45f, from_bits(0x007fffffu) /* largest subnormal */, -FLT_MIN, FLT_MIN,
    FLT_MAX, -FLT_MAX, 1, -1, 0.5f, 15, -15, 2147483520.0f, 2147483648.0f, -2147483904.0f,
};

bool same(float a, float b) { return bits(a) == bits(b); }

/* Every special value into every scalar function, pairs and triples into
 * the two- and three-argument ones: nothing traps (the sanitizer build
 * also rejects out-of-range float-to-integer conversions), and the few
 * promises that hold for every input hold. */
TEST(HostileScalar, SpecialValuesIntoEveryFunction)
{
    in_child("scalar", [] {
        float (*const unary[])(float) = {Absolute, Cosine, ArcCosine, HyperbolicCosine,
            ArcHyperbolicCosine, Sine, ArcTangent, SquareRoot, Reciprocal, FixNan, FixInf,
            FixNanInf, DegToRad, DegToTurn, RadToDeg, RadToTurn, TurnToDeg, TurnToRad,
            Round, NormalizedSinc, AToDb, DbToA, WrapPosNegPi, BesselI0};
        float (*const binary[])(float, float) = {Power, ArcTangent2, Modulo, ClipMin, ClipMax};
        volatile float sink = 0;
        for (float x : kSpecial)
        {
            for (auto f : unary)
                sink = f(x);
            EXPECT_TRUE(std::isfinite(FixNanInf(x))) << x;
            EXPECT_FALSE(std::isnan(FixNan(x))) << x;
            EXPECT_FALSE(std::isinf(FixInf(x))) << x;
            EXPECT_EQ(bits(Absolute(x)), bits(x) & 0x7fffffffu) << x;
            EXPECT_FALSE(std::signbit(BesselI0(x))) << x;
            float r = Round(x);
            EXPECT_EQ(std::isnan(r), std::isnan(x)) << x;
            EXPECT_TRUE(!std::isfinite(r) || r == std::trunc(r)) << x;
            for (float y : kSpecial)
            {
                for (auto f : binary)
                    sink = f(x, y);
                EXPECT_TRUE(same(ClipMin(x, y), x) || same(ClipMin(x, y), y));
                EXPECT_TRUE(same(ClipMax(x, y), x) || same(ClipMax(x, y), y));
                for (float z : kSpecial)
                {
                    sink = Lerp(x, y, z);
                    float c = Clip(x, y, z);
                    EXPECT_TRUE(same(c, x) || same(c, y) || same(c, z));
                }
            }
        }
        /* Hermite on every combination of a smaller set */
        const float few[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-45f, FLT_MAX, 1};
        for (float t : few)
            for (float a : few)
                for (float b : few)
                    for (float c : few)
                        for (float d : few)
                            sink = Hermite(t, a, b, c, d);
        (void)sink;
    }, 60);
}

TEST(HostileComplex, SpecialValuesIntoEveryFunction)
{
    in_child("complex", [] {
        ComplexNumber (*const binary[])(ComplexNumber, ComplexNumber) = {ComplexAdd,
            ComplexSubtract, ComplexMultiply, ComplexDivide};
        volatile float sink = 0;
        for (float ar : kSpecial)
            for (float ai : kSpecial)
            {
                ComplexNumber a = Complex(ar, ai);
                EXPECT_TRUE(same(a.re, ar) && same(a.im, ai));
                ComplexNumber s = ComplexSquareRoot(a);
                EXPECT_FALSE(s.re < 0) << ar << " " << ai;   /* principal root */
                EXPECT_FALSE(ComplexAbsolute(a) < 0) << ar << " " << ai;
                sink = RealComplexMultiply(ar, a).im;
                for (float br : kSpecial)
                    for (float bi : kSpecial)
                        for (auto f : binary)
                            sink = f(a, Complex(br, bi)).re;
            }
        (void)sink;
    }, 60);
}

/* Polynomial reads v[0 .. order] and nothing else; a negative order reads
 * nothing. */
TEST(HostilePolynomial, ReadsOnlyItsCoefficients)
{
    in_child("orders", [] {
        volatile float sink = 0;
        for (int64_t order = 0; order <= 20; order++)
            for (Side side : {TAIL, HEAD})
            {
                PageFenced<float> v(order + 1, side);
                for (int64_t i = 0; i <= order; i++)
                    v[i] = kSpecial[i % (sizeof kSpecial / sizeof kSpecial[0])];
                for (float x : kSpecial)
                    sink = Polynomial(v.data(), order, x);
            }
        for (int64_t order : {INT64_C(-1), INT64_C(-1000), INT64_MIN})
            sink = Polynomial(untouchable(), order, 1);
        (void)sink;
    }, 20);
}

/* ---------------- strings ---------------------------------------------- */

/* a NUL-terminated copy of s whose terminator is the last byte before a
 * guard page */
struct FencedString {
    PageFenced<char> buf;
    explicit FencedString(const std::string &s) : buf(s.size() + 1, TAIL)
    {
        memcpy(buf.data(), s.c_str(), s.size() + 1);
    }
    const char *c_str() { return buf.data(); }
};

/* A 10,000-character text: Announce posts one line of at most 255
 * characters and reads nothing past the text's end. */
TEST(HostileAnnounce, TenThousandCharacters)
{
    in_child("announce", [] {
        const std::string tail = " - Quorvath\n";
        for (size_t len : {size_t(0), size_t(243), size_t(244), size_t(10000)})
        {
            FencedString text(std::string(len, 'x'));
            fakepd::reset();
            Announce(text.c_str());
            ASSERT_EQ(fakepd::console.size(), 1u);
            const std::string &line = fakepd::console[0].text;
            EXPECT_LE(line.size(), 255u) << len;
            EXPECT_EQ(line.back(), '\n') << len;
            if (len + tail.size() <= 255) {
                EXPECT_EQ(line, std::string(len, 'x') + tail);
            }
        }
    }, 20);
}

TEST(HostileStringMatch, ReadsNoFurtherThanTheShorterString)
{
    in_child("strings", [] {
        const std::string longer(5000, 'a');
        for (const auto &p : std::vector<std::pair<std::string, std::string>>{
                 {"", ""}, {"", "a"}, {longer, longer}, {longer, longer + "b"},
                 {longer.substr(1), longer}, {"lowpass", "lowpas"}})
        {
            FencedString a(p.first), b(p.second);
            EXPECT_EQ(StringMatch(a.c_str(), b.c_str()), p.first == p.second ? 1 : 0);
            EXPECT_EQ(StringMatch(b.c_str(), a.c_str()), p.first == p.second ? 1 : 0);
        }
    }, 20);
}

} // namespace
