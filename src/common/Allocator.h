#pragma once

namespace corvel {

// Keeps freed heap for reuse instead of handing it back to the kernel at once: rebuilding a large
// list frees and allocates the same tens of megabytes each time, and re-faulting them in cost more
// than the rebuild itself. A no-op outside glibc.
void tuneAllocator();

} // namespace corvel
