#pragma once

// ThreadSanitizer sees only the code that was built with it. GLib's own locking (its main
// context's mutex, taken when a worker adds an idle source and when the main thread dispatches
// it) happens inside the uninstrumented library, so TSan would take everything a worker hands
// over through g_idle_add for a race. These two calls tell it what GLib's lock already
// guarantees: what one thread released at an address, the next thread to acquire it sees.
// Outside a TSan build they are nothing. GLib's own allocations of its sources cross the same
// lock; tsan-glib.supp beside this file (named in the tsan preset) keeps TSan out of them. Both
// can go once GLib is built with TSan, which Debian does not do.

#if defined(__SANITIZE_THREAD__)
#define TWD_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TWD_TSAN_BUILD 1
#endif
#endif

#ifdef TWD_TSAN_BUILD
extern "C" void __tsan_acquire(void* AAddress);
extern "C" void __tsan_release(void* AAddress);
#endif

namespace twdesktop::tsan {

inline void Release([[maybe_unused]] void* AAddress) {
#ifdef TWD_TSAN_BUILD
  __tsan_release(AAddress);
#endif
}

inline void Acquire([[maybe_unused]] void* AAddress) {
#ifdef TWD_TSAN_BUILD
  __tsan_acquire(AAddress);
#endif
}

}  // namespace twdesktop::tsan
