#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the whole suite,
# the device side again under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviorSanitizer, the GUI tests under the latter two as well, and each fuzz target for a
# short fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
fuzz_seconds=${TW_FUZZ_SECONDS:-30}
# The device-side test binaries are named once, in tests/CMakeLists.txt: the target
# tw_device_side_tests builds them and their tests carry the label device_side.
device_side=(--target tw_device_side_tests)

# A compiler cache keeps a second run, and the stages that share flags, from compiling JUCE again.
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

configure() # folder, extra cmake arguments...
{
    local folder=$1
    shift
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" > "$folder.configure.log" 2>&1 \
        || { cat "$folder.configure.log"; return 1; }
}

echo "== Build and run every test"
mkdir -p build
configure build -DTW_BUILD_TESTS=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure --no-tests=error -j "$jobs")

echo "== Device side under ThreadSanitizer"
mkdir -p build-tsan
configure build-tsan -DTW_SANITIZE=thread -DTW_BUILD_APP=OFF
cmake --build build-tsan -j "$jobs" "${device_side[@]}"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure --no-tests=error -j "$jobs" -L device_side)

echo "== Device side under AddressSanitizer and UndefinedBehaviorSanitizer"
mkdir -p build-asan
configure build-asan -DTW_SANITIZE=address,undefined -DTW_BUILD_APP=OFF
cmake --build build-asan -j "$jobs" "${device_side[@]}"
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --output-on-failure --no-tests=error -j "$jobs" -L device_side)

echo "== GUI tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --build build-asan -j "$jobs" --target tw_tests_gui
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$PWD/../tools/lsan-gui.supp print_suppressions=0" \
    xvfb-run -a -s "-screen 0 1600x1000x24" tests/tw_tests_gui --output-dir=gui-output)

echo "== Launch scenarios under AddressSanitizer and UndefinedBehaviorSanitizer"
# One launch of the application per scenario, one at a time; quits in the middle of device work
# show here whether any thread outlives what it uses.
cmake --build build-asan -j "$jobs" --target tw_tests_app
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$PWD/../tools/lsan-gui.supp print_suppressions=0" \
    xvfb-run -a -s "-screen 0 1600x1000x24" tests/tw_tests_app --output-dir=gui-output)

if [ -f fuzz/CMakeLists.txt ]; then
    echo "== Fuzz targets, ${fuzz_seconds} s each"
    mkdir -p build-fuzz
    CC=clang CXX=clang++ configure build-fuzz -DTW_BUILD_FUZZERS=ON -DTW_BUILD_TESTS=OFF -DTW_BUILD_APP=OFF
    cmake --build build-fuzz -j "$jobs" --target tw_fuzzers
    for source in fuzz/*Fuzzer.cpp; do
        name=$(basename "$source" .cpp)
        dict=fuzz/${name%Fuzzer}.dict
        args=(-max_total_time="$fuzz_seconds" -print_final_stats=0)
        [ -f "$dict" ] && args+=(-dict="$dict")
        mkdir -p "build-fuzz/corpus/$name"
        echo "-- $name"
        "build-fuzz/fuzz/$name" "${args[@]}" "build-fuzz/corpus/$name" > "build-fuzz/$name.log" 2>&1 \
            || { tail -50 "build-fuzz/$name.log"; exit 1; }
    done
fi

echo "All test stages passed."
