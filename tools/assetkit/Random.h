#pragma once

#include <cstdint>

namespace assetkit {

// A small seeded generator (SplitMix64). The standard distributions are
// implementation-defined, and the generators must write identical files on
// every machine and run, so they draw their numbers from this instead.
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

    double range(double low, double high) { return low + (high - low) * unit(); }

private:
    std::uint64_t m_state;
};

} // namespace assetkit
