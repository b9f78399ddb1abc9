#pragma once
// Running out of memory. Inside a MemoryGuard (a load, a save) a failed
// allocation throws std::bad_alloc, which the guarded code catches where it
// began, refusing the load or the save with every buffer as it was.
// Elsewhere the program's new-handler keeps the edits as SIGTERM does and
// ends the program: a half-done change cannot be taken back.
struct MemoryGuard {
  MemoryGuard() { depth++; }
  ~MemoryGuard() { depth--; }
  MemoryGuard(const MemoryGuard&) = delete;
  MemoryGuard& operator=(const MemoryGuard&) = delete;
  static inline int depth = 0;  // guards alive (GUI thread only)
};
