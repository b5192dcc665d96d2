/*
 * Times packing, both unpackers and the checksum on blocks of 64 bytes and 64 KiB. The codec
 * benchmarks set up their buffers before the loop, and the two decoders also pack their block
 * there, so only the decoding is timed. Every benchmark here reports its rate over the unpacked
 * size, which keeps the figures comparable.
 */
#include "device/SysExCodecs.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

// Block transfers pack, unpack and checksum whole patch and file blocks; a plain copy of the same
// bytes shows what the codecs cost above moving the data at all.

namespace
{
std::vector<uint8_t> blockOf (size_t n)
{
    // The fixed seed yields the same bytes on each run, so a change in time does not come from the
    // data.
    std::mt19937 rng (1234);
    std::vector<uint8_t> data (n);
    for (auto& b : data)
        b = (uint8_t) rng();
    return data;
}

void setBytes (benchmark::State& state)
{
    // Counts the block's plain size: a 64-byte decode counts 64 bytes per iteration although it
    // reads 74 packed ones.
    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}

void BM_PlainCopy (benchmark::State& state)
{
    const auto src = blockOf ((size_t) state.range (0));
    for (auto _ : state)
    {
        std::vector<uint8_t> dst (src.size());
        std::memcpy (dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize (dst.data());
        benchmark::ClobberMemory();
    }
    setBytes (state);
}

void BM_Encode8to7 (benchmark::State& state)
{
    const auto src = blockOf ((size_t) state.range (0));
    // One extra byte for each started group of seven: 64 bytes need (64 + 6) / 7 = 10 more, 74 in
    // all.
    std::vector<uint8_t> dst (src.size() + (src.size() + 6) / 7);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (encode8to7 (dst.data(), src.data(), src.size()));
        benchmark::ClobberMemory();
    }
    setBytes (state);
}

void BM_Decode7to8 (benchmark::State& state)
{
    const auto plain = blockOf ((size_t) state.range (0));
    std::vector<uint8_t> packed (plain.size() + (plain.size() + 6) / 7);
    encode8to7 (packed.data(), plain.data(), plain.size());
    std::vector<uint8_t> dst (plain.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (decode7to8 (dst.data(), packed.data(), packed.size()));
        benchmark::ClobberMemory();
    }
    setBytes (state);
}

void BM_Decode7to8Sized (benchmark::State& state)
{
    const auto plain = blockOf ((size_t) state.range (0));
    std::vector<uint8_t> packed (plain.size() + (plain.size() + 6) / 7);
    encode8to7 (packed.data(), plain.data(), plain.size());
    std::vector<uint8_t> dst (plain.size());
    for (auto _ : state)
    {
        // Takes the unpacked length where decode7to8 takes the packed one, so dst must already
        // have exactly that size.
        decode7to8Sized (dst.data(), packed.data(), dst.size());
        benchmark::DoNotOptimize (dst.data());
        benchmark::ClobberMemory();
    }
    setBytes (state);
}

void BM_Crc32 (benchmark::State& state)
{
    const auto data = blockOf ((size_t) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (calculateCrc32 (data.data(), data.size()));
    setBytes (state);
}
} // namespace

BENCHMARK (BM_PlainCopy)->Arg (64)->Arg (64 * 1024);
BENCHMARK (BM_Encode8to7)->Arg (64)->Arg (64 * 1024);
BENCHMARK (BM_Decode7to8)->Arg (64)->Arg (64 * 1024);
BENCHMARK (BM_Decode7to8Sized)->Arg (64)->Arg (64 * 1024);
BENCHMARK (BM_Crc32)->Arg (64)->Arg (64 * 1024);
