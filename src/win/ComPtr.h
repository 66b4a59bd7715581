#pragma once

#include <cstddef>
#include <utility>

namespace twdesktop {

// One counted reference to a COM object: released when the holder goes, copied with its own
// reference. A pointer that a callee lends for the length of a call (a completion's argument)
// is taken with Borrowed, which adds the reference the holder then owns; a getter that hands
// out a reference of its own writes into Out.
template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  TComPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): reads as a null pointer
  TComPtr(const TComPtr& AOther) : FPtr(AOther.FPtr) {
    if (FPtr != nullptr) FPtr->AddRef();
  }
  TComPtr(TComPtr&& AOther) noexcept : FPtr(std::exchange(AOther.FPtr, nullptr)) {}
  TComPtr& operator=(TComPtr AOther) noexcept {
    std::swap(FPtr, AOther.FPtr);
    return *this;
  }
  ~TComPtr() { Reset(); }

  static TComPtr Borrowed(T* APtr) {
    TComPtr Result;
    Result.FPtr = APtr;
    if (APtr != nullptr) APtr->AddRef();
    return Result;
  }

  // For an out parameter that receives a reference: what was held is released first.
  T** Out() {
    Reset();
    return &FPtr;
  }

  void Reset() {
    if (FPtr != nullptr) std::exchange(FPtr, nullptr)->Release();
  }

  T* Get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }

 private:
  T* FPtr = nullptr;
};

}  // namespace twdesktop
