/* Array rotation and the two sorts of the float library.  All three work in
 * place on caller-owned arrays and allocate nothing. */
#include "block_copy.h"
#include "strict_ieee.h"
#include "sorvane_mathlib.h"

namespace {

/* exchange two elements whole, so every bit pattern survives */
inline void swap_floats(float *a, float *b)
{
    float t = *a;
    *a = *b;
    *b = t;
}

} // namespace

extern "C" {

/* Element i goes to (i + shift) mod length.  One floor-modulo reduces any
 * shift (INT64_MIN included: length is at least 1 here, so % cannot trap),
 * then three block copies move every element twice through scratch.  The
 * tail goes first: for small shifts the head is nearly the whole array, and
 * a short array copies back fastest when that block was written last. */
SORVANE_API void RotateArray(float *array, float *scratch, int64_t shift, int64_t length)
{
    if (length < 1)
        return;
    int64_t r = shift % length;
    if (r < 0)
        r += length;
    if (r == 0)
        return;
    size_t head = (size_t)(length - r), tail = (size_t)r;
    sorvane_block_copy(scratch, array + head, tail);
    sorvane_block_copy(scratch + tail, array, head);
    sorvane_block_copy(array, scratch, (size_t)length);
}

/* The pass bound length - 1 is held in 32 bits; a length whose bound would
 * not fit (above 2^31) leaves the array alone.  Checking the range on the
 * integer first keeps the conversion defined for every length. */
SORVANE_API void BubbleSort(float *array, int64_t length)
{
    if (length <= 1 || length > ((int64_t)1 << 31))
        return;
    for (int32_t m = (int32_t)(length - 1); m > 0; m--) {
        bool exchanged = false;
        for (int32_t j = 0; j < m; j++) {
            if (array[j] > array[j + 1]) {
                swap_floats(&array[j], &array[j + 1]);
                exchanged = true;
            }
        }
        if (!exchanged)
            return;
    }
}

/* First element as pivot; an element that is not <= pivot (NaN included)
 * is exchanged with the back of the unexamined block.  The two parts are
 * sorted independently, so sorting the smaller by the nested call and
 * looping on the larger gives the same arrangement with a nesting depth
 * of at most log2 of the range. */
SORVANE_API void QuickSort(float *array, int64_t begin, int64_t end)
{
    /* end > begin first, so end - 1 cannot overflow */
    while (end > begin && end - 1 > begin) {
        float pivot = array[begin];
        int64_t i = begin + 1, j = end;
        while (i < j) {
            if (array[i] <= pivot)
                i++;
            else
                swap_floats(&array[i], &array[--j]);
        }
        int64_t p = i - 1;
        swap_floats(&array[p], &array[begin]);
        if (p - begin < end - i) {
            QuickSort(array, begin, p);
            begin = i;
        } else {
            QuickSort(array, i, end);
            end = p;
        }
    }
}

} // extern "C"
