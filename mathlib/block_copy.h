/* Block moves for the array functions of the float library.  Elements move
 * as raw 32-bit words, so every bit pattern arrives unchanged. */
#ifndef SORVANE_BLOCK_COPY_H
#define SORVANE_BLOCK_COPY_H

#include <stdint.h>
#include <string.h>


/* a float's bits, and eight or four of them; may_alias lets them stand for
 * floats, aligned(4) makes vector loads and stores unaligned ones */
typedef uint32_t sorvane_word __attribute__((may_alias));
typedef uint32_t sorvane_v8u __attribute__((vector_size(32), aligned(4), may_alias));
typedef uint32_t sorvane_v4u __attribute__((vector_size(16), aligned(4), may_alias));

/* The loops below run with 32-byte vectors where the CPU has AVX2 and in
 * 16-byte halves elsewhere; the choice is made once, when the module loads. */
#if defined(__x86_64__) && defined(__ELF__) && !defined(SORVANE_PORTABLE_CLONES)
#define SORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SORVANE_VECTOR_CLONES
#endif

static inline void sorvane_copy8(sorvane_word *d, const sorvane_word *s)
{
    *(sorvane_v8u *)d = *(const sorvane_v8u *)s;
}

/* Copy of n words, high addresses first, stores on 32-byte boundaries.
 * When the destination lies a little above the source modulo 4 KiB, a
 * forward copy loads each address just after storing to one that differs
 * from it only above bit 11, which the CPU takes for a dependency; going
 * down, the loads stay behind the stores. */
SORVANE_VECTOR_CLONES
static void sorvane_copy_down(sorvane_word *d, const sorvane_word *s, size_t n)
{
    for (; n > 0 && ((uintptr_t)(d + n) & 31); n--)
        d[n - 1] = s[n - 1];
    for (; n >= 32; n -= 32) {
        sorvane_v8u a = *(const sorvane_v8u *)(s + n - 8), b = *(const sorvane_v8u *)(s + n - 16),
                    c = *(const sorvane_v8u *)(s + n - 24), e = *(const sorvane_v8u *)(s + n - 32);
        *(sorvane_v8u *)(d + n - 8) = a;
        *(sorvane_v8u *)(d + n - 16) = b;
        *(sorvane_v8u *)(d + n - 24) = c;
        *(sorvane_v8u *)(d + n - 32) = e;
    }
    for (; n >= 8; n -= 8)
        sorvane_copy8(d + n - 8, s + n - 8);
    for (; n > 0; n--)
        d[n - 1] = s[n - 1];
}

/* the same, low addresses first, for a destination a little below */
SORVANE_VECTOR_CLONES
static void sorvane_copy_up(sorvane_word *d, const sorvane_word *s, size_t n)
{
    size_t i = 0;
    for (; i < n && ((uintptr_t)(d + i) & 31); i++)
        d[i] = s[i];
    for (; i + 32 <= n; i += 32) {
        sorvane_v8u a = *(const sorvane_v8u *)(s + i), b = *(const sorvane_v8u *)(s + i + 8),
                    c = *(const sorvane_v8u *)(s + i + 16), e = *(const sorvane_v8u *)(s + i + 24);
        *(sorvane_v8u *)(d + i) = a;
        *(sorvane_v8u *)(d + i + 8) = b;
        *(sorvane_v8u *)(d + i + 16) = c;
        *(sorvane_v8u *)(d + i + 24) = e;
    }
    for (; i + 8 <= n; i += 8)
        sorvane_copy8(d + i, s + i);
    for (; i < n; i++)
        d[i] = s[i];
}

/* Copy of n floats between blocks that do not overlap.  memcpy is the
 * best there is for short blocks and for long ones on the same offset in
 * their pages.  For long blocks at other offsets glibc's "rep movsb" path
 * runs 1.4 times slower on some CPUs, and ten to thirty times slower when
 * the destination lies less than 64 bytes above the source modulo 4 KiB
 * (rotating by a few elements).  Blocks of a few KiB still sit in the store
 * queue when the next copy reads them, which goes fastest when that copy
 * runs forward with the same store alignment; beyond that, a destination
 * a little above its source is copied downward. */
static inline void sorvane_block_copy(float *dst, const float *src, size_t n)
{
    const size_t page = 4096;
    size_t bytes = n * sizeof(float);
    size_t gap = ((uintptr_t)dst - (uintptr_t)src) & (page - 1);
    if (bytes < 256 || (gap == 0 && bytes >= page / 2))
        memcpy(dst, src, bytes);
    else if (gap != 0 && gap < page / 2 && bytes > page)
        sorvane_copy_down((sorvane_word *)dst, (const sorvane_word *)src, n);
    else
        sorvane_copy_up((sorvane_word *)dst, (const sorvane_word *)src, n);
}

#endif
