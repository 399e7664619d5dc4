#pragma once

// Settings of the C library's memory allocator for this process, made once at the very start of
// main(), before anything is allocated in earnest.

namespace zelvo {

// With glibc: freed small blocks are merged with their neighbours at once instead of waiting in
// the "fast" lists. A refresh of tens of thousands of configs frees hundreds of thousands of small
// texts at once; left in those lists, they are all merged by the next large allocation (the next
// subscription's list of profiles), which then takes longer than parsing a fifth of the lines.
// Elsewhere this does nothing.
void tuneAllocator();

} // namespace zelvo
