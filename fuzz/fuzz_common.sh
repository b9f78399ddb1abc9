# Shared by the fuzz scripts: builds fuzz target fuzz_$1 with clang and
# libFuzzer and makes its corpus folder, build/fuzz/corpus-$2 (in $corpus).
# Sourced from the repository root.
build_fuzz_target() {
  cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DORVN_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build/fuzz -j4 --target "fuzz_$1"
  corpus="build/fuzz/corpus-$2"
  mkdir -p "$corpus"
}
