#include "modules/resonators/ModeBank.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>

#if defined(__GNUC__) && defined(__x86_64__)
    #define BRISQUELL_MODEBANK_X86 1
    #include <immintrin.h>
#else
    #define BRISQUELL_MODEBANK_X86 0
#endif

#if defined(__GNUC__) && ! defined(__clang__)
    // The yardstick stays one mode at a time: left to itself GCC turns it into a half-vector
    // kernel, which would hide what the real ones gain.
    #define BRISQUELL_SCALAR_ONLY __attribute__ ((optimize ("no-tree-vectorize")))
#else
    #define BRISQUELL_SCALAR_ONLY
#endif

namespace
{
// The plain evaluation of every active mode, kept as the yardstick for the fast kernels.
BRISQUELL_SCALAR_ONLY float runReferenceOn (ModeBank& bank, float u) noexcept
{
    float y = 0.0f;
    const int n = bank.activeModes();
    for (int j = 0; j < n; ++j)
    {
        const auto h = (bank.g[j] * u - bank.low[j]) - bank.c[j] * bank.band[j];
        bank.low[j] = bank.low[j] + bank.f[j] * bank.band[j];
        bank.band[j] = bank.band[j] + bank.f[j] * h;
        y += bank.amp[j] * bank.band[j];
    }
    return y;
}

BRISQUELL_SCALAR_ONLY float runReference (ModeBank& bank, float x) noexcept
{
    const auto u = x + bank.lastInput;
    bank.lastInput = x;
    return runReferenceOn (bank, u);
}

BRISQUELL_SCALAR_ONLY void runBlockReference (ModeBank& bank, const float* input, float* output, int n) noexcept
{
    for (int t = 0; t < n; ++t)
        output[t] = runReference (bank, input[t]);
}

#if BRISQUELL_MODEBANK_X86
    #define BRISQUELL_AVX2 __attribute__ ((target ("avx2,fma")))
    #define BRISQUELL_INLINE inline __attribute__ ((always_inline))

// The block forms produce, per sample, the same vector of partial sums as the per-sample
// kernels and only then reduce it, several samples at a time. Float addition is
// commutative bit for bit, so a transposed reduction that adds the same lanes in the same
// tree gives the per-sample results exactly, at a fraction of the shuffles. Every input
// of a group of samples is read before its outputs are written, so input and output may
// be one array; the last input read is carried to the next sample's (1 + z^-1). A last,
// shorter group is reduced beside zeros and only its own outputs are kept.

// A group's inputs through the shared (1 + z^-1), read before any of its outputs is written.
template <size_t size>
BRISQUELL_INLINE void sumWithPrevious (const float* input, int count, float& previous, float (&u)[size]) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto x = input[i];
        u[(size_t) i] = x + previous;
        previous = x;
    }
}

//==============================================================================
// Baseline of every x86-64 processor: per mode the reference's multiplies and adds in its
// order, so the same roundings; only the order of the final sum differs. Returns the four
// partial sums s0..s3 that add up to the output as (s0+s2)+(s1+s3).
BRISQUELL_INLINE __m128 modesSse2 (__m128 vu, __m128 g, __m128 f, __m128 c, __m128& low, __m128& band) noexcept
{
    const auto h = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (g, vu), low), _mm_mul_ps (c, band));
    low = _mm_add_ps (low, _mm_mul_ps (f, band));
    band = _mm_add_ps (band, _mm_mul_ps (f, h));
    return band;
}

// Four modes of the bank in memory, their output added to `acc`.
BRISQUELL_INLINE void stepSse2 (ModeBank& bank, __m128 vu, int j, __m128& acc) noexcept
{
    auto low = _mm_loadu_ps (bank.low + j), band = _mm_loadu_ps (bank.band + j);
    const auto out = modesSse2 (vu, _mm_loadu_ps (bank.g + j), _mm_loadu_ps (bank.f + j), _mm_loadu_ps (bank.c + j), low, band);
    _mm_storeu_ps (bank.low + j, low);
    _mm_storeu_ps (bank.band + j, band);
    acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (bank.amp + j), out));
}

BRISQUELL_INLINE __m128 sumsSse2 (ModeBank& bank, float u) noexcept
{
    const int n = (bank.activeModes() + 3) & ~3;
    const auto vu = _mm_set1_ps (u);
    // Two vectors a turn, one per accumulator: indexed by the vector's parity inside a rolled
    // loop, the accumulators would go through memory and the kernel take twice as long.
    auto acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        stepSse2 (bank, vu, j, acc0);
        stepSse2 (bank, vu, j + 4, acc1);
    }
    if (j < n)
        stepSse2 (bank, vu, j, acc0);
    return _mm_add_ps (acc0, acc1);
}

float runSse2 (ModeBank& bank, float x) noexcept
{
    const auto u = x + bank.lastInput;
    bank.lastInput = x;
    const auto sum = sumsSse2 (bank, u);
    const auto pairs = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
}

// Four samples' partial sums to their four outputs, each (s0+s2)+(s1+s3) as in runSse2.
BRISQUELL_INLINE __m128 reduceFourSse2 (const __m128 (&s)[4]) noexcept
{
    // [s0+s2, s1+s3] of samples 0 and 1, then of samples 2 and 3.
    const auto p01 =
        _mm_add_ps (_mm_shuffle_ps (s[0], s[1], _MM_SHUFFLE (1, 0, 1, 0)), _mm_shuffle_ps (s[0], s[1], _MM_SHUFFLE (3, 2, 3, 2)));
    const auto p23 =
        _mm_add_ps (_mm_shuffle_ps (s[2], s[3], _MM_SHUFFLE (1, 0, 1, 0)), _mm_shuffle_ps (s[2], s[3], _MM_SHUFFLE (3, 2, 3, 2)));
    return _mm_add_ps (_mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0)), _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1)));
}

// A bank of up to `vectors` x 4 modes with its states held in registers for the whole
// block: per sample the exact operations of sumsSse2, without the loads and stores.
template <int vectors>
struct HeldSse2
{
    static constexpr auto size = (size_t) vectors;
    __m128 g[size], f[size], c[size], amp[size], low[size], band[size];

    BRISQUELL_INLINE explicit HeldSse2 (const ModeBank& bank) noexcept
    {
        for (int k = 0; k < vectors; ++k)
        {
            g[k] = _mm_loadu_ps (bank.g + 4 * k);
            f[k] = _mm_loadu_ps (bank.f + 4 * k);
            c[k] = _mm_loadu_ps (bank.c + 4 * k);
            amp[k] = _mm_loadu_ps (bank.amp + 4 * k);
            low[k] = _mm_loadu_ps (bank.low + 4 * k);
            band[k] = _mm_loadu_ps (bank.band + 4 * k);
        }
    }

    BRISQUELL_INLINE void storeStates (ModeBank& bank) const noexcept
    {
        for (int k = 0; k < vectors; ++k)
        {
            _mm_storeu_ps (bank.low + 4 * k, low[k]);
            _mm_storeu_ps (bank.band + 4 * k, band[k]);
        }
    }

    BRISQUELL_INLINE __m128 operator() (float u) noexcept
    {
        const auto vu = _mm_set1_ps (u);
        __m128 acc[2] = { _mm_setzero_ps(), _mm_setzero_ps() };
    #pragma GCC unroll 8
        for (int k = 0; k < vectors; ++k)
        {
            const auto out = modesSse2 (vu, g[k], f[k], c[k], low[k], band[k]);
            // Vectors alternate between the two accumulators, an odd last one goes to the
            // first: sumsSse2's order.
            acc[k & 1] = _mm_add_ps (acc[k & 1], _mm_mul_ps (amp[k], out));
        }
        return _mm_add_ps (acc[0], acc[1]);
    }
};

struct UnheldSse2
{
    ModeBank& bank;
    BRISQUELL_INLINE __m128 operator() (float u) noexcept { return sumsSse2 (bank, u); }
};

template <typename Step>
BRISQUELL_INLINE void runBlockOfSse2 (Step& step, const float* input, float* output, int n, float& lastInput) noexcept
{
    // A local, not the bank's member: written through the reference, it would go to memory
    // every sample, since the output array might be the bank.
    auto previous = lastInput;
    int t = 0;
    for (; t + 4 <= n; t += 4)
    {
        float u[4];
        sumWithPrevious (input + t, 4, previous, u);
        const __m128 sums[4] = { step (u[0]), step (u[1]), step (u[2]), step (u[3]) };
        _mm_storeu_ps (output + t, reduceFourSse2 (sums));
    }
    if (t < n)
    {
        float u[4];
        sumWithPrevious (input + t, n - t, previous, u);
        __m128 sums[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        for (int i = 0; t + i < n; ++i)
            sums[i] = step (u[i]);
        alignas (16) float outputs[4];
        _mm_store_ps (outputs, reduceFourSse2 (sums));
        std::copy (outputs, outputs + (n - t), output + t);
    }
    lastInput = previous;
}

template <int vectors>
void runBlockHeldSse2 (ModeBank& bank, const float* input, float* output, int n) noexcept
{
    HeldSse2<vectors> held (bank);
    runBlockOfSse2 (held, input, output, n, bank.lastInput);
    held.storeStates (bank);
}

// Up to 16 modes the states fit the sixteen registers beside the coefficients they can;
// larger banks keep their states in memory and only save the call and the per-sample
// reduction.
void runBlockSse2 (ModeBank& bank, const float* input, float* output, int n) noexcept
{
    switch ((bank.activeModes() + 3) / 4)
    {
        case 0:
            if (n > 0)
                bank.lastInput = input[n - 1];
            std::fill (output, output + n, 0.0f);
            return;
        case 1: runBlockHeldSse2<1> (bank, input, output, n); return;
        case 2: runBlockHeldSse2<2> (bank, input, output, n); return;
        case 3: runBlockHeldSse2<3> (bank, input, output, n); return;
        case 4: runBlockHeldSse2<4> (bank, input, output, n); return;
        default:
        {
            UnheldSse2 step { bank };
            runBlockOfSse2 (step, input, output, n, bank.lastInput);
        }
    }
}

//==============================================================================
// Eight modes per instruction with fused multiply-adds. Compiled for AVX2 in these
// functions only and called only after the processor reported AVX2 and FMA, so the binary
// still runs on older processors. The loads are the unaligned kind: they cost nothing on
// the aligned arrays and spare a fault should an owner ever be allocated with less
// alignment. Per mode h = fmsub (g, u, low) then fnmadd (c, band, h), low, band and the
// output's sum by fused multiply-adds: five operations, and the recursion through band is
// two of them.
// Returns the eight partial sums s0..s7 that add up to the output as
// ((s0+s4)+(s2+s6))+((s1+s5)+(s3+s7)).
BRISQUELL_AVX2 BRISQUELL_INLINE __m256 modesAvx2 (__m256 vu, __m256 g, __m256 f, __m256 c, __m256& low, __m256& band) noexcept
{
    const auto h = _mm256_fnmadd_ps (c, band, _mm256_fmsub_ps (g, vu, low));
    low = _mm256_fmadd_ps (f, band, low);
    band = _mm256_fmadd_ps (f, h, band);
    return band;
}

// Pins a loaded vector to a register. Left to itself GCC folds a load into each instruction
// that uses it, so low and f, used twice a mode, are read twice: eight loads per eight modes
// where six will do, and the loads, not the arithmetic, bound this kernel.
BRISQUELL_AVX2 BRISQUELL_INLINE __m256 loadOnce (const float* p) noexcept
{
    auto v = _mm256_loadu_ps (p);
    asm("" : "+x"(v));
    return v;
}

BRISQUELL_AVX2 BRISQUELL_INLINE void stepAvx2 (ModeBank& bank, __m256 vu, int j, __m256& acc) noexcept
{
    auto low = loadOnce (bank.low + j), band = _mm256_loadu_ps (bank.band + j);
    const auto out = modesAvx2 (vu, _mm256_loadu_ps (bank.g + j), loadOnce (bank.f + j), _mm256_loadu_ps (bank.c + j), low, band);
    _mm256_storeu_ps (bank.low + j, low);
    _mm256_storeu_ps (bank.band + j, band);
    acc = _mm256_fmadd_ps (_mm256_loadu_ps (bank.amp + j), out, acc);
}

BRISQUELL_AVX2 BRISQUELL_INLINE __m256 sumsAvx2 (ModeBank& bank, float u) noexcept
{
    const int n = (bank.activeModes() + 7) & ~7;
    const auto vu = _mm256_set1_ps (u);
    // Two vectors a turn, one per accumulator, as in sumsSse2.
    auto acc0 = _mm256_setzero_ps(), acc1 = _mm256_setzero_ps();
    int j = 0;
    for (; j + 16 <= n; j += 16)
    {
        stepAvx2 (bank, vu, j, acc0);
        stepAvx2 (bank, vu, j + 8, acc1);
    }
    if (j < n)
        stepAvx2 (bank, vu, j, acc0);
    return _mm256_add_ps (acc0, acc1);
}

BRISQUELL_AVX2 float runAvx2 (ModeBank& bank, float x) noexcept
{
    const auto u = x + bank.lastInput;
    bank.lastInput = x;
    const auto sum8 = sumsAvx2 (bank, u);
    const auto sum4 = _mm_add_ps (_mm256_castps256_ps128 (sum8), _mm256_extractf128_ps (sum8, 1));
    const auto sum2 = _mm_add_ps (sum4, _mm_movehl_ps (sum4, sum4));
    return _mm_cvtss_f32 (_mm_add_ss (sum2, _mm_shuffle_ps (sum2, sum2, 1)));
}

// Eight samples' partial sums to their eight outputs, each added as in runAvx2.
BRISQUELL_AVX2 BRISQUELL_INLINE __m256 reduceEightAvx2 (const __m256 (&s)[8]) noexcept
{
    // Per sample [s0+s4, s1+s5, s2+s6, s3+s7]: samples 0 and 4 in one register, and so on.
    const auto q04 = _mm256_add_ps (_mm256_permute2f128_ps (s[0], s[4], 0x20), _mm256_permute2f128_ps (s[0], s[4], 0x31));
    const auto q15 = _mm256_add_ps (_mm256_permute2f128_ps (s[1], s[5], 0x20), _mm256_permute2f128_ps (s[1], s[5], 0x31));
    const auto q26 = _mm256_add_ps (_mm256_permute2f128_ps (s[2], s[6], 0x20), _mm256_permute2f128_ps (s[2], s[6], 0x31));
    const auto q37 = _mm256_add_ps (_mm256_permute2f128_ps (s[3], s[7], 0x20), _mm256_permute2f128_ps (s[3], s[7], 0x31));
    // [(s0+s4)+(s2+s6), (s1+s5)+(s3+s7)] of samples 0, 1 | 4, 5, then of 2, 3 | 6, 7.
    const auto p0145 =
        _mm256_add_ps (_mm256_shuffle_ps (q04, q15, _MM_SHUFFLE (1, 0, 1, 0)), _mm256_shuffle_ps (q04, q15, _MM_SHUFFLE (3, 2, 3, 2)));
    const auto p2367 =
        _mm256_add_ps (_mm256_shuffle_ps (q26, q37, _MM_SHUFFLE (1, 0, 1, 0)), _mm256_shuffle_ps (q26, q37, _MM_SHUFFLE (3, 2, 3, 2)));
    return _mm256_add_ps (_mm256_shuffle_ps (p0145, p2367, _MM_SHUFFLE (2, 0, 2, 0)),
                          _mm256_shuffle_ps (p0145, p2367, _MM_SHUFFLE (3, 1, 3, 1)));
}

// Up to `vectors` x 8 modes with their states (and, as far as they fit, coefficients) in
// registers for the whole block: per sample the exact operations of sumsAvx2.
template <int vectors>
struct HeldAvx2
{
    static constexpr auto size = (size_t) vectors;
    __m256 g[size], f[size], c[size], amp[size], low[size], band[size];

    BRISQUELL_AVX2 BRISQUELL_INLINE explicit HeldAvx2 (const ModeBank& bank) noexcept
    {
        for (int k = 0; k < vectors; ++k)
        {
            g[k] = _mm256_loadu_ps (bank.g + 8 * k);
            f[k] = _mm256_loadu_ps (bank.f + 8 * k);
            c[k] = _mm256_loadu_ps (bank.c + 8 * k);
            amp[k] = _mm256_loadu_ps (bank.amp + 8 * k);
            low[k] = _mm256_loadu_ps (bank.low + 8 * k);
            band[k] = _mm256_loadu_ps (bank.band + 8 * k);
        }
    }

    BRISQUELL_AVX2 BRISQUELL_INLINE void storeStates (ModeBank& bank) const noexcept
    {
        for (int k = 0; k < vectors; ++k)
        {
            _mm256_storeu_ps (bank.low + 8 * k, low[k]);
            _mm256_storeu_ps (bank.band + 8 * k, band[k]);
        }
    }

    BRISQUELL_AVX2 BRISQUELL_INLINE __m256 operator() (float u) noexcept
    {
        const auto vu = _mm256_set1_ps (u);
        __m256 acc[2] = { _mm256_setzero_ps(), _mm256_setzero_ps() };
    #pragma GCC unroll 8
        for (int k = 0; k < vectors; ++k)
        {
            const auto out = modesAvx2 (vu, g[k], f[k], c[k], low[k], band[k]);
            // Vectors alternate between the two accumulators, an odd last one goes to the
            // first: sumsAvx2's order, fused multiply-adds from zero included.
            acc[k & 1] = _mm256_fmadd_ps (amp[k], out, acc[k & 1]);
        }
        return _mm256_add_ps (acc[0], acc[1]);
    }
};

template <typename Step>
BRISQUELL_AVX2 BRISQUELL_INLINE void runBlockOfAvx2 (Step& step, const float* input, float* output, int n, float& lastInput) noexcept
{
    // A local, not the bank's member: written through the reference, it would go to memory
    // every sample, since the output array might be the bank.
    auto previous = lastInput;
    int t = 0;
    for (; t + 8 <= n; t += 8)
    {
        float u[8];
        sumWithPrevious (input + t, 8, previous, u);
        const __m256 sums[8] = { step (u[0]), step (u[1]), step (u[2]), step (u[3]), step (u[4]), step (u[5]), step (u[6]), step (u[7]) };
        _mm256_storeu_ps (output + t, reduceEightAvx2 (sums));
    }
    if (t < n)
    {
        float u[8];
        sumWithPrevious (input + t, n - t, previous, u);
        __m256 sums[8];
        for (auto& s : sums)
            s = _mm256_setzero_ps();
        for (int i = 0; t + i < n; ++i)
            sums[i] = step (u[i]);
        alignas (32) float outputs[8];
        _mm256_store_ps (outputs, reduceEightAvx2 (sums));
        std::copy (outputs, outputs + (n - t), output + t);
    }
    lastInput = previous;
}

template <int vectors>
BRISQUELL_AVX2 void runBlockHeldAvx2 (ModeBank& bank, const float* input, float* output, int n) noexcept
{
    HeldAvx2<vectors> held (bank);
    runBlockOfAvx2 (held, input, output, n, bank.lastInput);
    held.storeStates (bank);
}

// Banks too large for the registers run in tiles of `tileVectors` x 8 modes: each tile
// holds its states in registers over a stretch of samples and adds its modes into every
// sample's two accumulators, kept in a small array, in sumsAvx2's order. Per mode and
// sample that leaves the five vector operations and the coefficient loads, without the
// loads and stores of the states that bound the per-sample kernel.
constexpr int tileVectors = 4;
constexpr int stretch = 64;

template <int vectors>
BRISQUELL_AVX2 BRISQUELL_INLINE void runTileAvx2 (ModeBank& bank, int firstVector, const float* u, int n, __m256 (*acc)[2]) noexcept
{
    const int j0 = 8 * firstVector;
    static constexpr auto size = (size_t) vectors;
    __m256 low[size], band[size];
    for (int k = 0; k < vectors; ++k)
    {
        low[k] = _mm256_loadu_ps (bank.low + j0 + 8 * k);
        band[k] = _mm256_loadu_ps (bank.band + j0 + 8 * k);
    }
    for (int t = 0; t < n; ++t)
    {
        const auto vu = _mm256_set1_ps (u[t]);
        __m256 sums[2] = { acc[t][0], acc[t][1] };
    #pragma GCC unroll 8
        for (int k = 0; k < vectors; ++k)
        {
            const int j = j0 + 8 * k;
            const auto out =
                modesAvx2 (vu, _mm256_loadu_ps (bank.g + j), _mm256_loadu_ps (bank.f + j), _mm256_loadu_ps (bank.c + j), low[k], band[k]);
            // Tiles start on an even vector, so parity within the tile is parity in the bank.
            sums[k & 1] = _mm256_fmadd_ps (_mm256_loadu_ps (bank.amp + j), out, sums[k & 1]);
        }
        acc[t][0] = sums[0];
        acc[t][1] = sums[1];
    }
    for (int k = 0; k < vectors; ++k)
    {
        _mm256_storeu_ps (bank.low + j0 + 8 * k, low[k]);
        _mm256_storeu_ps (bank.band + j0 + 8 * k, band[k]);
    }
}

struct SummedAvx2
{
    const __m256 (*acc)[2];
    int t = 0;
    BRISQUELL_AVX2 BRISQUELL_INLINE __m256 operator() (float) noexcept
    {
        const auto sum = _mm256_add_ps (acc[t][0], acc[t][1]);
        ++t;
        return sum;
    }
};

BRISQUELL_AVX2 void runBlockTiledAvx2 (ModeBank& bank, const float* input, float* output, int n) noexcept
{
    const int vectors = (bank.activeModes() + 7) / 8;
    __m256 acc[stretch][2];
    float u[stretch];
    for (int t0 = 0; t0 < n; t0 += stretch)
    {
        const int length = std::min (stretch, n - t0);
        // Every input of the stretch is read here, before any of its outputs is written.
        sumWithPrevious (input + t0, length, bank.lastInput, u);
        for (int t = 0; t < length; ++t)
            acc[t][0] = acc[t][1] = _mm256_setzero_ps();
        int k = 0;
        for (; k + tileVectors <= vectors; k += tileVectors)
            runTileAvx2<tileVectors> (bank, k, u, length, acc);
        switch (vectors - k)
        {
            case 1: runTileAvx2<1> (bank, k, u, length, acc); break;
            case 2: runTileAvx2<2> (bank, k, u, length, acc); break;
            case 3: runTileAvx2<3> (bank, k, u, length, acc); break;
            default: break;
        }
        SummedAvx2 step { acc };
        auto unused = 0.0f;
        runBlockOfAvx2 (step, u, output + t0, length, unused);
    }
}

// Up to 16 modes states and coefficients all stay in the sixteen registers; up to 32 the
// states do and the coefficients come from the cache; larger banks run in tiles. The
// recursion through band (two fused multiply-adds, about 8 cycles a sample) bounds the
// smallest banks, not the work.
BRISQUELL_AVX2 void runBlockAvx2 (ModeBank& bank, const float* input, float* output, int n) noexcept
{
    switch ((bank.activeModes() + 7) / 8)
    {
        case 0:
            if (n > 0)
                bank.lastInput = input[n - 1];
            std::fill (output, output + n, 0.0f);
            return;
        case 1: runBlockHeldAvx2<1> (bank, input, output, n); return;
        case 2: runBlockHeldAvx2<2> (bank, input, output, n); return;
        case 3: runBlockHeldAvx2<3> (bank, input, output, n); return;
        case 4: runBlockHeldAvx2<4> (bank, input, output, n); return;
        default: runBlockTiledAvx2 (bank, input, output, n);
    }
}

bool processorHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#endif
} // namespace

ModeBank::ModeBank() noexcept : kernels (kernelsFor (bestKernel())), selected (bestKernel())
{
}

ModeBank::Kernel ModeBank::bestKernel() noexcept
{
#if BRISQUELL_MODEBANK_X86
    static const Kernel best = processorHasAvx2() ? Kernel::avx2 : Kernel::sse2;
    return best;
#else
    return Kernel::reference;
#endif
}

bool ModeBank::isAvailable (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::reference: return true;
        case Kernel::sse2: return BRISQUELL_MODEBANK_X86 != 0;
        case Kernel::avx2: return bestKernel() == Kernel::avx2;
    }
    return false;
}

const char* ModeBank::kernelName (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::reference: return "reference";
        case Kernel::sse2: return "sse2";
        case Kernel::avx2: return "avx2";
    }
    return "";
}

ModeBank::Kernels ModeBank::kernelsFor (Kernel kernel) noexcept
{
#if BRISQUELL_MODEBANK_X86
    if (kernel == Kernel::avx2 && isAvailable (Kernel::avx2))
        return { runAvx2, runBlockAvx2 };
    if (kernel == Kernel::sse2)
        return { runSse2, runBlockSse2 };
#endif
    (void) kernel;
    return { runReference, runBlockReference };
}

void ModeBank::useKernel (Kernel kernel) noexcept
{
    if (! isAvailable (kernel))
        return;
    selected = kernel;
    kernels = kernelsFor (kernel);
}

float ModeBank::processReference (float x) noexcept
{
    return runReference (*this, x);
}

void ModeBank::setActiveModes (int n) noexcept
{
    active = std::clamp (n, 0, maxModes);
    for (int j = active; j < maxModes; ++j)
        g[j] = f[j] = c[j] = low[j] = band[j] = amp[j] = 0.0f;
}

void ModeBank::clearStates() noexcept
{
    std::fill (std::begin (low), std::end (low), 0.0f);
    std::fill (std::begin (band), std::end (band), 0.0f);
    lastInput = 0.0f;
}
