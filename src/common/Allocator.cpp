/*
 * Raises glibc's trim, top-pad and mmap thresholds so that freed heap stays in the process.
 */
#include "Allocator.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace corvel {

void tuneAllocator()
{
#ifdef __GLIBC__
    // Blocks under 128 MiB are served from the heap instead of separate mappings.
    constexpr int keep = 128 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, keep);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, keep);
#endif
}

} // namespace corvel
