#include "gtk/AllocatorSettings.h"

// Any header of the C library says whether it is glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace twdesktop {

namespace {

// Blocks from this size up are mapped on their own. Far above what the toolkit allocates by
// the thousand, so its many small blocks stay as fast as before; far below the outputs and
// scripts of a large diff or graph.
constexpr int kOwnMappingFrom = 1024 * 1024;

}  // namespace

void ReturnLargeBlocksToTheSystem() {
#if defined(__GLIBC__)
  // Setting the threshold also turns off its growth; the trim threshold, fixed along with it,
  // keeps its default, so freed space at the top of the main heap goes back too.
  (void)::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);  // NOLINT(concurrency-mt-unsafe): at start
#endif
}

}  // namespace twdesktop
