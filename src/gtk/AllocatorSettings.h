#pragma once

namespace twdesktop {

// Makes the C library's allocator hand large freed blocks back to the system at once.
//
// The program's large buffers are short-lived: a CLI's output, the document in it and the
// script built from it live for one action, often on a worker thread. glibc raises its mmap
// threshold to the size of each large block freed, so after the first few, blocks of that
// size come from the heaps of the worker threads' arenas, and what is freed there stays with
// the process. A fixed threshold keeps such blocks mapped on their own, unmapped when freed.
// Call once at start, before any thread is started. Does nothing where the allocator has no
// such setting.
void ReturnLargeBlocksToTheSystem();

}  // namespace twdesktop
