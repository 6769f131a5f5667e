/* Helpers shared by the filter's unit tests. */
#ifndef SORVANE_FILTER_TEST_UTIL_H
#define SORVANE_FILTER_TEST_UTIL_H

#include <gtest/gtest.h>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>
#include "fake_pd.h"
#include "sorvane~.h"
#include "design.h"
#include "reference_biquad.h"
#include "flush_to_zero.h"

/* a fresh object, host records cleared first */
inline t_sorvane *make(std::vector<t_atom> args)
{
    fakepd::load();
    /* Runs before create, so records made while creating the object survive for the test to read. */
    fakepd::reset();
    return (t_sorvane *)fakepd::create(args);
}

/* channel c of a multichannel object, seen as a record whose first channel
   it is: the record's fields of a channel's state (memory, coefficients)
   are then that channel's */
inline t_sorvane *channel_record(t_sorvane *x, int c)
{
    return c ? (t_sorvane *)(void *)((char *)&x->x_chan[c - 1] - offsetof(t_sorvane, x_chan0))
             : x;
}

/* Copies the error texts in console order; empty when none was logged. */
inline std::vector<std::string> errors()
{
    std::vector<std::string> r;
    for (const auto &l : fakepd::console)
        if (l.error)
            r.push_back(l.text);
    return r;
}

inline bool signal_variant(const t_sorvane *x)
{
    /* Compares addresses, so an equal copy of the class would not match. */
    return &fakepd::class_of(x) == &fakepd::classes.at(0);
}

/* the host's modes for a test's duration */
struct HostModes {
    /* Initialised before the constructor body runs, so it holds the caller's modes. */
    const sorvane::fp_control before = sorvane::fp_control_get();
    explicit HostModes(bool flush)
    {
        /* Only the flush bits change; the other modes carry over. */
        sorvane::fp_control_set(flush ? before | sorvane::FP_FLUSH
            : before & ~(sorvane::fp_control)sorvane::FP_FLUSH);
    }
    ~HostModes() { sorvane::fp_control_set(before); }
};

/* the message name of a type code, from the table */
inline const char *type_name(int type)
{
    for (const auto &t : sorvane::TYPES)
        if (t.code == type)
            return t.name;
    return "?";
}

/* the codes of the types whose design reads the gain, from the table */
inline std::vector<int> gain_types()
{
    std::vector<int> v;
    for (const auto &t : sorvane::TYPES)
        if (t.uses_gain)
            v.push_back(t.code);
    return v;
}

#define EXPECT_SAME_BITS(a, b) EXPECT_EQ(ref::bits(a), ref::bits(b)) << (a) << " vs " << (b)

#endif
