/* Float arrays fenced by guard words, for checking that a routine reads and
 * writes only inside the elements it was given, and compared by bit pattern
 * so that signed zeros and NaN payloads count. */
#ifndef GUARDED_FLOATS_H
#define GUARDED_FLOATS_H

#include <stdint.h>
#include <string.h>
#include <initializer_list>
#include <vector>
#include "float_bits.h"

/* quiet NaN with a payload, and a signalling one: both must arrive intact */
inline float nan_payload(uint32_t payload) { return from_bits(0x7fc00000u | (payload & 0x3fffffu)); }
inline float snan_payload(uint32_t payload) { return from_bits(0xff800000u | ((payload & 0x3fffffu) | 1u)); }

class GuardedFloats {
public:
    static constexpr size_t kGuard = 16;
    static constexpr uint32_t kFence = 0x7fa5a5a5u; /* a signalling NaN */

    /* n elements, each holding the bit pattern fill */
    explicit GuardedFloats(size_t n, uint32_t fill = 0xdeadbeefu)
        : store_(n + 2 * kGuard), n_(n)
    {
        for (size_t i = 0; i < store_.size(); i++) {
            uint32_t w = (i < kGuard || i >= kGuard + n) ? kFence : fill;
            memcpy(&store_[i], &w, sizeof w);
        }
    }
    GuardedFloats(std::initializer_list<float> v) : GuardedFloats(v.size())
    {
        memcpy(data(), v.begin(), v.size() * sizeof(float));
    }

    float *data() { return store_.data() + kGuard; }
    size_t size() const { return n_; }
    void set_bits(const std::vector<uint32_t> &w)
    {
        if (!w.empty())
            memcpy(data(), w.data(), w.size() * sizeof(uint32_t));
    }
    std::vector<uint32_t> bits() const
    {
        std::vector<uint32_t> out(n_);
        if (n_)
            memcpy(out.data(), store_.data() + kGuard, n_ * sizeof(float));
        return out;
    }
    bool fences_intact() const
    {
        for (size_t i = 0; i < kGuard; i++) {
            uint32_t lo, hi;
            memcpy(&lo, &store_[i], sizeof lo);
            memcpy(&hi, &store_[kGuard + n_ + i], sizeof hi);
            if (lo != kFence || hi != kFence)
                return false;
        }
        return true;
    }

private:
    std::vector<float> store_;
    size_t n_;
};

inline std::vector<uint32_t> bits_of(std::initializer_list<float> v)
{
    std::vector<uint32_t> out(v.size());
    memcpy(out.data(), v.begin(), v.size() * sizeof(float));
    return out;
}

inline std::vector<uint32_t> bits_of(const std::vector<float> &v)
{
    std::vector<uint32_t> out(v.size());
    if (!v.empty())
        memcpy(out.data(), v.data(), v.size() * sizeof(float));
    return out;
}

#endif
