#pragma once
// A growable byte array whose growth leaves the new bytes uninitialised:
// files of hundreds of megabytes are read, inflated and deciphered into
// these, and every byte is written before it is read.
#include <memory>
#include <vector>

template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;  // default-initialised: no zeroing
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using ByteArray = std::vector<unsigned char, UninitAllocator<unsigned char>>;
