// libFuzzer target for the configuration lexer, parser and decoders.
// Build and run: fuzz/run_config_fuzz.sh [seconds]
#include <cstddef>
#include <cstdint>

#include "../tests/config/config_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parse_fuzz_input(data, size);
  return 0;
}
