#pragma once
// A growable byte array whose growth leaves the new bytes uninitialised:
// files of hundreds of megabytes are read, inflated and deciphered into
// these, and every byte is written before it is read.
//
// Its memory comes from malloc, so that a failure is the program's to
// handle (core/memory_guard.h): inside a MemoryGuard it is std::bad_alloc,
// caught where the load or save began; elsewhere it ends the program after
// the edits are kept.
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "core/memory_guard.h"

[[noreturn]] void byte_array_out_of_memory(size_t n);

template <class T>
struct UninitAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    void* p = n > size_t(-1) / sizeof(T) ? nullptr : malloc(bytes > 0 ? bytes : 1);
    if (!p) {
      if (MemoryGuard::depth > 0) throw std::bad_alloc();
      byte_array_out_of_memory(n * sizeof(T));
    }
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { free(p); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;  // default-initialised: no zeroing
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T, class U>
bool operator==(const UninitAllocator<T>&, const UninitAllocator<U>&) noexcept { return true; }
template <class T, class U>
bool operator!=(const UninitAllocator<T>&, const UninitAllocator<U>&) noexcept { return false; }

using ByteArray = std::vector<unsigned char, UninitAllocator<unsigned char>>;
