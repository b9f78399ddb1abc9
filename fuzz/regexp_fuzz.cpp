// libFuzzer target for the regular-expression engine: compile, then match
// on the rest of the input. Build and run: fuzz/run_regexp_fuzz.sh [seconds]
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../tests/core/regexp_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = regexp_fuzz_one(data, size);
  if (!fault.empty()) {
    fprintf(stderr, "%s\n", fault.c_str());
    abort();
  }
  return 0;
}
