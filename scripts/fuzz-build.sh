# Sourced by the fuzz scripts: builds the fuzz target named in $target with clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/, from the same
# CMake lists as every build.
. scripts/fuzz-setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLIP_FUZZ=ON -DSLIP_SANITIZE=ON \
  -DSLIP_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "$target"
