/* Every list of the response types outside the code, against the table
 * (filter/types.h): the help patch, the examples, the host fuzzer, and
 * the test model.  A type added to the table and forgotten in any of them
 * fails here. */
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "filter_test_util.h"
#include "reference_svf.h"

namespace {

std::string read(const std::string &path)
{
    std::ifstream f(std::string(SORVANE_SOURCE_DIR) + "/" + path);
    EXPECT_TRUE(f.good()) << path;
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

/* the names of the table in the order of their codes */
std::vector<std::string> names_by_code()
{
    std::vector<std::string> v(sorvane::NTYPES);
    for (const auto &t : sorvane::TYPES)
        v[t.code] = t.name;
    return v;
}

/* the number of cells of the first [hradio] on a line matching `mark` */
int hradio_cells(const std::string &patch, const std::string &mark)
{
    std::istringstream lines(patch);
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        if (line.find(mark) != std::string::npos
            && std::regex_search(line, m, std::regex("hradio [0-9]+ [01] [01] ([0-9]+) ")))
            return std::stoi(m[1]);
    }
    return -1;
}

std::vector<std::string> all(const std::string &text, const std::string &re, int group = 1)
{
    std::vector<std::string> v;
    std::regex r(re);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), r); it != std::sregex_iterator();
        ++it)
        v.push_back((*it)[group]);
    return v;
}

}  // namespace

TEST(TypeTable, HelpPatchShowsEveryType)
{
    const std::string help = read("filter/sorvane~-help.pd");
    const auto names = names_by_code();
    const std::string last = std::to_string(sorvane::NTYPES - 1);
    /* the type radio, one cell a code */
    EXPECT_EQ(hradio_cells(help, "$0-typecode"), sorvane::NTYPES);
    /* the shown-type list, in the order of the codes */
    std::smatch m;
    ASSERT_TRUE(std::regex_search(help, m, std::regex("#A set ([^\n]*);\n")));
    EXPECT_EQ(all(m[1], "([a-z0-9]+) \\\\;"), names);
    /* the range of codes the display takes */
    EXPECT_EQ(all(help, "\\\\\\$f1 <= ([0-9]+) &&"), std::vector<std::string>{last});
    /* "type <float>": each code with its name, and the refused range */
    ASSERT_TRUE(std::regex_search(help, m, std::regex("#X text [0-9]+ [0-9]+ type <float>[^\n]*")));
    const std::string codes = m[0];
    for (const auto &t : sorvane::TYPES)
        EXPECT_NE(codes.find(std::to_string(t.code) + " " + t.name), std::string::npos) << t.name;
    EXPECT_EQ(all(codes, "[0-9]+ ([a-z0-9]+) (\\\\,|\\()").size(), (size_t)sorvane::NTYPES);
    EXPECT_NE(codes.find("but 0 to " + last + " "), std::string::npos);
    /* a message box for each type, and each name in the message lists */
    for (const auto &n : names)
    {
        EXPECT_TRUE(std::regex_search(help, std::regex("#X msg [0-9]+ [0-9]+ " + n + ";")))
            << n;
        EXPECT_TRUE(std::regex_search(help, std::regex("INLET_0 [^\n]* " + n + " "))) << n;
    }
}

TEST(TypeTable, LfoExamplePicksAmongEveryType)
{
    const std::string lfo = read("examples/lfo.pd");
    const auto names = names_by_code();
    EXPECT_EQ(hradio_cells(lfo, "hradio"), sorvane::NTYPES);
    EXPECT_NE(lfo.find("type 0 to " + std::to_string(sorvane::NTYPES - 1) + ": " + names.front()
        + " to " + names.back()), std::string::npos);
}

TEST(TypeTable, FuzzerSendsEveryTypeName)
{
    const std::string fuzz = read("tests/fuzz/sorvane_fuzz.py");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(fuzz, m, std::regex("\nTYPES = \\[([^\\]]*)\\]")));
    EXPECT_EQ(all(m[1], "\"([a-z0-9]+)\""), names_by_code());
}

/* the models' own list of the types that read the gain, and a formula of
   their own for every code: the direct form's, and the state-variable
   form's prototype */
TEST(TypeTable, ModelHasEveryTypeAndItsGain)
{
    for (int t = 0; t < sorvane::NTYPES; t++)
    {
        EXPECT_EQ(ref::reads_gain(t), sorvane::type_uses_gain(t)) << t;
        refsvf::Prototype p;
        EXPECT_TRUE(refsvf::prototype(t, 1, 2, std::sqrt(2.0), p)) << t;
        const ref::Coefs flat = ref::design(t, 1000, 0.7f, 0, 48000);
        const ref::Coefs loud = ref::design(t, 1000, 0.7f, 12, 48000);
        EXPECT_EQ(flat.b0 != loud.b0, sorvane::type_uses_gain(t)) << t;
        const sorvane::Coefs k = sorvane::design(t, 1000, 0.7f, 12, 48000);
        EXPECT_EQ(ref::bits(loud.b0), ref::bits(k.b0)) << t;
        EXPECT_EQ(ref::bits(loud.b1), ref::bits(k.b1)) << t;
        EXPECT_EQ(ref::bits(loud.a1), ref::bits(k.a1)) << t;
    }
}
