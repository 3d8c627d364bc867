// Kiv::BitSet<N, Word>: N bits kept in one word; the bits above N are
// always clear, and setting or testing a bit at N or beyond does nothing.
// A plain value: copies are cheap and compare bit for bit.
#pragma once

#include <cstdint>

namespace Kiv {

template <unsigned N, class Word = unsigned int>
class BitSet {
    static_assert(N > 0 && N <= sizeof(Word) * 8, "the bits must fit the word");

public:
    static constexpr unsigned size = N;
    static constexpr Word mask = N == sizeof(Word) * 8 ? Word(~Word(0)) : Word((Word(1) << N) - 1);

    constexpr BitSet() = default;
    constexpr explicit BitSet(Word bits) : bits_(bits & mask) {}

    constexpr bool test(unsigned bit) const { return bit < N && ((bits_ >> bit) & 1u); }
    constexpr void set(unsigned bit, bool on) {
        if (bit >= N) return;
        bits_ = on ? Word(bits_ | (Word(1) << bit)) : Word(bits_ & ~(Word(1) << bit));
    }
    constexpr Word value() const { return bits_; }
    friend constexpr bool operator==(BitSet, BitSet) = default;

private:
    Word bits_ = 0;
};

} // namespace Kiv
