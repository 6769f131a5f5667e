/* Registration, creation by argument count, messages. */
#include <algorithm>
#include "filter_test_util.h"

using fakepd::fl;
using fakepd::sym;

// One box name stands for two classes: the first registered serves boxes with signal inlets, the
// second those with float inlets. They share their record, message list and main signal inlet, and
// differ in their creator and "dsp" routine.
TEST(Setup, RegistersTwoClassesWithTheSameMessagesAndAnnouncesOnce)
{
    fakepd::load();
    ASSERT_EQ(fakepd::classes.size(), 2u);
    const auto &sig = fakepd::classes[0], &arg = fakepd::classes[1];
    EXPECT_EQ(sig.name, "sorvane~");
    EXPECT_EQ(arg.name, "sorvane~");
    // Only the first class carries a creator. It takes A_GIMME, so it sees the raw atoms and can
    // choose the class from how many there are.
    EXPECT_NE(sig.creator, nullptr);
    EXPECT_EQ(arg.creator, nullptr);
    EXPECT_EQ(sig.argtypes, std::vector<int>{A_GIMME});
    EXPECT_TRUE(arg.argtypes.empty());
    EXPECT_EQ(sig.size, sizeof(t_sorvane));
    EXPECT_EQ(arg.size, sizeof(t_sorvane));
    for (const auto *c : {&sig, &arg})
    {
        EXPECT_EQ(c->flags, CLASS_DEFAULT);
        EXPECT_EQ(c->signalin_onset, (long)offsetof(t_sorvane, x_f));
        std::vector<std::string> sels;
        for (const auto &m : c->methods)
            sels.push_back(m.selector);
        // The order counts as well as the names, since the checks below find methods by index: 0
        // is "dsp", 1 to 8 the filter types, 9 "clear", 10 "type", and so on up to 20, "lr".
        EXPECT_EQ(sels, (std::vector<std::string>{"dsp", "lowpass", "highpass",
            "bandpass", "allpass", "notch", "peaking", "lowshelf", "highshelf", "clear",
            "type", "symbol", "svf", "coeffs", "response", "plot", "q", "bw", "slope", "order",
            "lr"}));
        // A_CANT keeps a patch from sending "dsp" as an ordinary message; its argument is a
        // pointer that only Pd can supply.
        EXPECT_EQ(c->methods[0].argtypes, std::vector<int>{A_CANT});
        for (size_t i = 1; i < 10; i++)
            EXPECT_TRUE(c->methods[i].argtypes.empty());
        // "type" must take any atoms because it accepts a name or a number, while "symbol" takes
        // just a name.
        EXPECT_EQ(c->methods[10].argtypes, std::vector<int>{A_GIMME});
        EXPECT_EQ(c->methods[11].argtypes, std::vector<int>{A_SYMBOL});
        EXPECT_EQ(c->methods[12].argtypes, std::vector<int>{A_GIMME});
        EXPECT_EQ(c->methods[14].argtypes, std::vector<int>{A_FLOAT});
        EXPECT_EQ(c->methods[15].argtypes, std::vector<int>{A_GIMME});
        for (size_t i : {13, 16, 17, 18})
            EXPECT_TRUE(c->methods[i].argtypes.empty());
        for (size_t i : {19, 20})
            EXPECT_EQ(c->methods[i].argtypes, std::vector<int>{A_FLOAT});
    }
    ASSERT_EQ(fakepd::load_console.size(), 1u);
    EXPECT_FALSE(fakepd::load_console[0].error);
    EXPECT_EQ(fakepd::load_console[0].text, "sorvane~: biquad filter - v1.0 - Quorvath\n");
    // The "dsp" routines must differ because the variants have different signal vectors: input,
    // three parameters and output for one, input and output for the other. The loop therefore
    // starts at 1, where the handlers are shared.
    EXPECT_NE(sig.methods[0].fn, arg.methods[0].fn);
    for (size_t i = 1; i < sig.methods.size(); i++)
        EXPECT_EQ(sig.methods[i].fn, arg.methods[i].fn);
}

TEST(Setup, RecordLayoutFollowsTheFieldOrder)
{
    EXPECT_LT(offsetof(t_sorvane, x_f), offsetof(t_sorvane, x_freq));
    EXPECT_LT(offsetof(t_sorvane, x_gain), offsetof(t_sorvane, x_a1));
    EXPECT_LT(offsetof(t_sorvane, x_a2), offsetof(t_sorvane, x_b0));
    EXPECT_LT(offsetof(t_sorvane, x_b2), offsetof(t_sorvane, x_x1));
    EXPECT_LT(offsetof(t_sorvane, x_y2), offsetof(t_sorvane, x_type));
    EXPECT_LT(offsetof(t_sorvane, x_type), offsetof(t_sorvane, x_sr));
    // The null pointer is never followed: sizeof does not evaluate its operand, it only asks for
    // the field's type.
    EXPECT_EQ(sizeof(((t_sorvane *)0)->x_type), 4u);
}

struct CreationCase {
    const char *what;
    std::vector<t_atom> args;
    bool signal;
    int type;
    float freq, q, gain;
    // In the order they are posted, without the "sorvane~: " prefix, which the test adds.
    std::vector<std::string> errors;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description when a case
// fails, in place of a dump of its bytes.
static void PrintTo(const CreationCase &c, std::ostream *os) { *os << c.what; }

class Creation : public ::testing::TestWithParam<CreationCase> {};

TEST_P(Creation, PicksVariantFieldsAndErrors)
{
    const CreationCase &c = GetParam();
    t_sorvane *x = make(c.args);
    // Bad arguments still give an object: even the row with four wrong ones expects a box with the
    // default fields.
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(signal_variant(x), c.signal);
    EXPECT_EQ(x->x_type, c.type);
    EXPECT_EQ(x->x_freq, c.freq);
    EXPECT_EQ(x->x_q, c.q);
    EXPECT_EQ(x->x_gain, c.gain);
    std::vector<std::string> want;
    for (const auto &e : c.errors)
        want.push_back("sorvane~: " + e);
    // Whole lists are compared, so an extra, missing or reordered line fails too.
    EXPECT_EQ(errors(), want);
    for (const auto &l : fakepd::console)
        EXPECT_EQ(l.object, x);
    /* memory, coefficients and sample rate start at zero */
    EXPECT_EQ(x->x_x1 + x->x_x2 + x->x_y1 + x->x_y2, 0.0);
    EXPECT_EQ(x->x_b0 + x->x_b1 + x->x_b2 + x->x_a1 + x->x_a2, 0.0);
    EXPECT_EQ(x->x_sr, 0.0f);
    fakepd::destroy(x);
}

// The count alone picks the variant, valid or not: none or one argument gives signal inlets, two
// or more give float inlets. Each argument is judged at its own place, and a refused one leaves
// its default (type 0, 1000, 1, 0). So {300, 200} reports argument 1, keeps type 0 and still takes
// 200 as the frequency. However many arguments follow the fourth, one line reports them.
static const CreationCase creation_cases[] = {
    {"none", {}, true, 0, 1000, 1, 0, {}},
    {"highshelf", {sym("highshelf")}, true, 7, 1000, 1, 0, {}},
    {"float alone", {fl(500)}, true, 0, 1000, 1, 0, {"invalid argument 1 type"}},
    {"unknown alone", {sym("bell")}, true, 0, 1000, 1, 0, {"unknown filter type"}},
    {"bandpass 800", {sym("bandpass"), fl(800)}, false, 2, 800, 1, 0, {}},
    {"two floats", {fl(300), fl(200)}, false, 0, 200, 1, 0, {"invalid argument 1 type"}},
    {"symbol freq", {sym("lowpass"), sym("x"), fl(0.5)}, false, 0, 1000, 0.5, 0,
        {"invalid argument 2 type"}},
    {"capital", {sym("Lowpass"), fl(800)}, false, 0, 800, 1, 0, {"unknown filter type"}},
    {"six", {sym("peaking"), fl(900), fl(2), fl(6), fl(7), fl(8)}, false, 5, 900, 2, 6,
        {"extra arguments ignored"}},
    {"five symbols", {sym("notch"), fl(100), fl(3), fl(-4), sym("y")}, false, 3, 100, 3, -4,
        {"extra arguments ignored"}},
    {"all wrong", {fl(1), sym("a"), sym("b"), sym("c")}, false, 0, 1000, 1, 0,
        {"invalid argument 1 type", "invalid argument 2 type", "invalid argument 3 type",
         "invalid argument 4 type"}},
    {"no range test", {sym("allpass"), fl(-5), fl(0), fl(1e30f)}, false, 4, -5, 0, 1e30f, {}},
    {"every name", {sym("lowshelf"), fl(50), fl(0.7f), fl(-12)}, false, 6, 50, 0.7f, -12, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, Creation, ::testing::ValuesIn(creation_cases),
    [](const auto &info) {
        std::string n = info.param.what;
        // Test names may hold only letters, digits and underscores, so "float alone" becomes
        // "float_alone". Descriptions must stay distinct after this change. The cast is needed
        // because isalnum is undefined for negative char values.
        for (auto &ch : n)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return n;
    });

TEST(Creation, InletsAndOutletInTheirOrder)
{
    t_sorvane *x = make({});
    auto in = fakepd::inlets_of(x);
    ASSERT_EQ(in.size(), 3u);
    const float init[] = {1000, 1, 0};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(in[i]->kind, fakepd::Inlet::SIGNAL);
        EXPECT_EQ(in[i]->scalar, init[i]);
    }
    /* the signal outlet, then the message outlet at its right */
    ASSERT_EQ(fakepd::outlets_of(x).size(), 2u);
    EXPECT_EQ(fakepd::outlets_of(x)[0]->type, "signal");
    EXPECT_EQ(fakepd::outlets_of(x)[1]->type, "");
    // Pd places inlets and outlets on the box in the order they are created, so the log is
    // compared whole. The object must exist before anything can be attached to it.
    EXPECT_EQ(fakepd::call_log, (std::vector<std::string>{"pd_new", "signalinlet_new",
        "signalinlet_new", "signalinlet_new", "outlet_new", "outlet_new"}));
    fakepd::destroy(x);

    x = make({sym("lowpass"), fl(800)});
    in = fakepd::inlets_of(x);
    ASSERT_EQ(in.size(), 3u);
    t_float *fields[] = {&x->x_freq, &x->x_q, &x->x_gain};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(in[i]->kind, fakepd::Inlet::FLOAT);
        // Addresses are compared, not values: a float inlet writes straight into the field it was
        // given, with no method call, so a wrong pointer would set the wrong parameter.
        EXPECT_EQ(in[i]->fp, fields[i]);
    }
    ASSERT_EQ(fakepd::outlets_of(x).size(), 2u);
    EXPECT_EQ(fakepd::outlets_of(x)[1]->type, "");
    // Here the outlets come before the inlets, the reverse of the signal variant. The box looks
    // the same, as Pd orders inlets and outlets separately.
    EXPECT_EQ(fakepd::call_log, (std::vector<std::string>{"pd_new", "outlet_new",
        "outlet_new", "floatinlet_new", "floatinlet_new", "floatinlet_new"}));
    fakepd::destroy(x);
}

TEST(Messages, TypeNamesSetTheirCodesAndClearZeroesOnlyTheMemory)
{
    /* every name of the table, each a change from the type before it; the
       default (code 0) last, where clear is checked */
    std::vector<std::pair<const char *, int>> names;
    for (const auto &t : sorvane::TYPES)
        if (t.code != 0)
            names.push_back({t.name, t.code});
    for (const auto &t : sorvane::TYPES)
        if (t.code == 0)
            names.push_back({t.name, t.code});
    // The two passes take each table entry exactly once, so this ties NTYPES to the real length of
    // TYPES.
    ASSERT_EQ(names.size(), (size_t)sorvane::NTYPES);
    /* the codes patches and the record rely on: the table keeps them */
    const std::pair<const char *, int> published[] = {{"lowpass", 0}, {"highpass", 1},
        {"bandpass", 2}, {"notch", 3}, {"allpass", 4}, {"peaking", 5}, {"lowshelf", 6},
        {"highshelf", 7}};
    // The loop further down takes its expected codes from the table itself and would follow any
    // renumbering; this literal list is what catches one.
    for (const auto &p : published)
        EXPECT_NE(std::find_if(names.begin(), names.end(), [&](const auto &n) {
            return std::string(n.first) == p.first && n.second == p.second;
        }), names.end()) << p.first << " " << p.second;
    for (bool sig : {true, false})
    {
        t_sorvane *x = sig ? make({}) : make({sym("lowpass"), fl(800)});
        x->x_x1 = 1; x->x_x2 = 2; x->x_y1 = 3; x->x_y2 = 4;
        // Markers outside the memory: no DSP runs here, so "clear" must leave both exactly as set.
        x->x_b0 = 5; x->x_sr = 44100;
        for (auto &n : names)
        {
            ASSERT_TRUE(fakepd::send(x, n.first));
            EXPECT_EQ(x->x_type, n.second) << n.first;
            EXPECT_EQ(x->x_y2, 4.0);   /* memory untouched by a type change */
        }
        ASSERT_TRUE(fakepd::send(x, "clear"));
        EXPECT_EQ(x->x_x1, 0.0); EXPECT_EQ(x->x_x2, 0.0);
        EXPECT_EQ(x->x_y1, 0.0); EXPECT_EQ(x->x_y2, 0.0);
        EXPECT_EQ(x->x_b0, 5.0);
        EXPECT_EQ(x->x_sr, 44100.0f);
        EXPECT_EQ(x->x_type, 0);
        // Selectors are case-sensitive, so this one finds no method, and the object posts nothing
        // about it.
        EXPECT_FALSE(fakepd::send(x, "Lowpass"));
        EXPECT_TRUE(errors().empty());
        fakepd::destroy(x);
    }
}

/* "type" and "symbol", as a GUI sends them: a name or a code; a bad one
   posts its error and changes nothing */
struct TypeSelection {
    const char *selector;
    std::vector<t_atom> args;
    int type;            /* -1: unchanged */
    const char *error;   /* or null */
};

static std::vector<TypeSelection> type_selection_cases()
{
    std::vector<TypeSelection> v;
    for (const auto &t : sorvane::TYPES)
    {
        v.push_back({"type", {sym(t.name)}, t.code, nullptr});
        v.push_back({"symbol", {sym(t.name)}, t.code, nullptr});
        v.push_back({"type", {fl((t_float)t.code)}, t.code, nullptr});
    }
    const char *unknown = "sorvane~: unknown filter type";
    const char *range = "sorvane~: type code out of range";
    v.push_back({"type", {sym("Peaking")}, -1, unknown});
    v.push_back({"symbol", {sym("bell")}, -1, unknown});
    v.push_back({"symbol", {}, -1, unknown});
    // With no argument at all, both selectors report an unknown name, not a bad code.
    v.push_back({"type", {}, -1, unknown});
    v.push_back({"type", {fl(-1)}, -1, range});
    // -1 and NTYPES lie just outside the two ends of the valid codes.
    v.push_back({"type", {fl((t_float)sorvane::NTYPES)}, -1, range});
    // A fraction is refused, not truncated to 2.
    v.push_back({"type", {fl(2.5f)}, -1, range});
    v.push_back({"type", {fl(-0.0f)}, 0, nullptr});
    // NaN fails every ordered comparison, so a check that only rejects values below 0 or above the
    // last code would let it through.
    v.push_back({"type", {fl(NAN)}, -1, range});
    // Too large for a 32-bit int: converting it before the range check would be undefined
    // behaviour.
    v.push_back({"type", {fl(1e10f)}, -1, range});
    /* a code or a name is applied before its extra arguments are refused */
    const char *extra = "sorvane~: extra arguments ignored";
    v.push_back({"type", {fl(3), sym("extra")}, 3, extra});
    v.push_back({"type", {fl(6), fl(99)}, 6, extra});
    v.push_back({"type", {sym("notch"), fl(1), fl(2)}, 3, extra});
    /* anything but a number or a name is no code, whatever its value */
    t_atom ptr;
    // t_word is a union, so a null pointer read as a float would usually give 0, a valid code.
    // Only the atom's type can tell it apart.
    ptr.a_type = A_POINTER;
    ptr.a_w.w_gpointer = nullptr;
    v.push_back({"type", {ptr}, -1, range});
    return v;
}

TEST(Messages, TypeAndSymbolSelectByNameOrCode)
{
    for (bool sig : {true, false})
        for (const auto &c : type_selection_cases())
        {
            // Every row starts from a new box of type 4, so a row marked -1 must still read 4
            // afterwards.
            t_sorvane *x = sig ? make({sym("allpass")}) : make({sym("allpass"), fl(800)});
            x->x_x1 = 1; x->x_y2 = 4;
            ASSERT_TRUE(fakepd::send(x, c.selector, c.args));
            // Labels a failing row, as the loop has no test names: {6, 99} sent to "type" reads
            // "type #2 6.000000".
            std::string what = std::string(c.selector) + " #" + std::to_string(c.args.size())
                + (c.args.empty() ? "" : c.args[0].a_type == A_SYMBOL
                    ? std::string(" ") + c.args[0].a_w.w_symbol->s_name
                    : " " + std::to_string(c.args[0].a_w.w_float));
            EXPECT_EQ(x->x_type, c.type < 0 ? 4 : c.type) << what;
            EXPECT_EQ(errors(), c.error ? std::vector<std::string>{c.error}
                                        : std::vector<std::string>{}) << what;
            // Selecting a type, or failing to, keeps the filter's memory; only "clear" zeroes it.
            EXPECT_EQ(x->x_x1, 1.0);
            EXPECT_EQ(x->x_y2, 4.0);
            fakepd::destroy(x);
        }
}
