// libFuzzer target for the diff-script reader and writer.
// Build and run: fuzz/run_script_fuzz.sh [seconds]
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../tests/core/script_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!script_fuzz_one(data, size)) abort();  // a script that does not rebuild its text
  return 0;
}
