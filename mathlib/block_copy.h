/* Block copy for the array functions of the float library. */
#ifndef SORVANE_BLOCK_COPY_H
#define SORVANE_BLOCK_COPY_H

#include <stdint.h>
#include <string.h>

/* memcpy of non-overlapping blocks.  Large copies in glibc go through
 * "rep movsb", which on some CPUs runs ten to thirty times slower when the
 * destination lies less than 64 bytes above the source modulo the 4 KiB
 * page -- exactly what rotating by a few elements gives when array and
 * scratch share their page offset.  Copies below 2 KiB use vector moves
 * that do not care, so such a block goes in 2 KiB pieces. */
static inline void sorvane_block_copy(void *dst, const void *src, size_t bytes)
{
    const size_t piece = 2048;
    size_t gap = ((uintptr_t)dst - (uintptr_t)src) & 4095;
    if (bytes > piece && gap != 0 && gap < 64) {
        char *d = (char *)dst;
        const char *s = (const char *)src;
        for (; bytes > piece; bytes -= piece, d += piece, s += piece)
            memcpy(d, s, piece);
        memcpy(d, s, bytes);
    } else {
        memcpy(dst, src, bytes);
    }
}

#endif
