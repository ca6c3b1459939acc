#pragma once
// Large working sets and the page faults they cost. Loading and analysing a log of millions of
// lines touches hundreds of megabytes once; with 4 KiB pages that is one page fault per page,
// and on a virtual machine a fault can cost ten microseconds or more (a second of system time
// for 250 MB). Transparent huge pages cut that by a factor of 512, but where the system gives
// them only to memory that asks for them ("madvise" mode, Debian's default), glibc's allocator
// asks only when its tunable glibc.malloc.hugetlb=1 is set, which it reads at start-up.

namespace scriv::cli {

// On Linux with glibc 2.35 or later and huge pages in "madvise" mode: when the environment does
// not set glibc.malloc.hugetlb yet, sets it (keeping any other tunables) and runs the program
// again in this process with the same arguments. Returns when nothing is to be done, in a
// sanitizer build, elsewhere, or when that start fails (the command then runs as it is).
// Call first thing in main, before any output or thread.
void UseHugePagesForLargeHeaps(char** argv);

}  // namespace scriv::cli
