#include "modules/resonators/ModeBank.h"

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
// The plain evaluation of every active biquad, kept as the yardstick for the fast kernels.
BRISQUELL_SCALAR_ONLY float runReference (ModeBank& bank, float x) noexcept
{
    float y = 0.0f;
    const int n = bank.activeModes();
    for (int j = 0; j < n; ++j)
    {
        const auto out = bank.b0[j] * x + bank.z1[j];
        bank.z1[j] = bank.b1[j] * x - bank.a1[j] * out + bank.z2[j];
        bank.z2[j] = bank.b2[j] * x - bank.a2[j] * out;
        y += bank.amp[j] * out;
    }
    return y;
}

#if BRISQUELL_MODEBANK_X86
// Baseline of every x86-64 processor. Per mode the same roundings as the reference:
// z1 = z2 - a1*out, z2 = -(b0*x + a2*out) equal b1*x - a1*out + z2 and b2*x - a2*out
// bit for bit when b1 = 0 and b2 = -b0; only the order of the final sum differs.
float runSse2 (ModeBank& bank, float x) noexcept
{
    const int n = (bank.activeModes() + 3) & ~3;
    const auto vx = _mm_set1_ps (x);
    const auto sign = _mm_set1_ps (-0.0f);
    auto acc0 = _mm_setzero_ps();
    auto acc1 = _mm_setzero_ps();
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const auto bx0 = _mm_mul_ps (_mm_loadu_ps (bank.b0 + j), vx);
        const auto bx1 = _mm_mul_ps (_mm_loadu_ps (bank.b0 + j + 4), vx);
        const auto out0 = _mm_add_ps (bx0, _mm_loadu_ps (bank.z1 + j));
        const auto out1 = _mm_add_ps (bx1, _mm_loadu_ps (bank.z1 + j + 4));
        _mm_storeu_ps (bank.z1 + j, _mm_sub_ps (_mm_loadu_ps (bank.z2 + j), _mm_mul_ps (_mm_loadu_ps (bank.a1 + j), out0)));
        _mm_storeu_ps (bank.z1 + j + 4, _mm_sub_ps (_mm_loadu_ps (bank.z2 + j + 4), _mm_mul_ps (_mm_loadu_ps (bank.a1 + j + 4), out1)));
        _mm_storeu_ps (bank.z2 + j, _mm_xor_ps (sign, _mm_add_ps (bx0, _mm_mul_ps (_mm_loadu_ps (bank.a2 + j), out0))));
        _mm_storeu_ps (bank.z2 + j + 4, _mm_xor_ps (sign, _mm_add_ps (bx1, _mm_mul_ps (_mm_loadu_ps (bank.a2 + j + 4), out1))));
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (bank.amp + j), out0));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_loadu_ps (bank.amp + j + 4), out1));
    }
    if (j < n)
    {
        const auto bx = _mm_mul_ps (_mm_loadu_ps (bank.b0 + j), vx);
        const auto out = _mm_add_ps (bx, _mm_loadu_ps (bank.z1 + j));
        _mm_storeu_ps (bank.z1 + j, _mm_sub_ps (_mm_loadu_ps (bank.z2 + j), _mm_mul_ps (_mm_loadu_ps (bank.a1 + j), out)));
        _mm_storeu_ps (bank.z2 + j, _mm_xor_ps (sign, _mm_add_ps (bx, _mm_mul_ps (_mm_loadu_ps (bank.a2 + j), out))));
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (bank.amp + j), out));
    }
    const auto sum = _mm_add_ps (acc0, acc1);
    const auto pairs = _mm_add_ps (sum, _mm_movehl_ps (sum, sum));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
}

// Eight modes per instruction with fused multiply-adds. Compiled for AVX2 in this function
// only and called only after the processor reported AVX2 and FMA, so the binary still runs
// on older processors. The loads are the unaligned kind: they cost nothing on the aligned
// arrays and spare a fault should an owner ever be allocated with less alignment.
__attribute__ ((target ("avx2,fma"))) float runAvx2 (ModeBank& bank, float x) noexcept
{
    const int n = (bank.activeModes() + 7) & ~7;
    const auto vx = _mm256_set1_ps (x);
    auto acc0 = _mm256_setzero_ps();
    auto acc1 = _mm256_setzero_ps();
    int j = 0;
    for (; j + 16 <= n; j += 16)
    {
        const auto bx0 = _mm256_mul_ps (_mm256_loadu_ps (bank.b0 + j), vx);
        const auto bx1 = _mm256_mul_ps (_mm256_loadu_ps (bank.b0 + j + 8), vx);
        const auto out0 = _mm256_add_ps (bx0, _mm256_loadu_ps (bank.z1 + j));
        const auto out1 = _mm256_add_ps (bx1, _mm256_loadu_ps (bank.z1 + j + 8));
        _mm256_storeu_ps (bank.z1 + j, _mm256_fnmadd_ps (_mm256_loadu_ps (bank.a1 + j), out0, _mm256_loadu_ps (bank.z2 + j)));
        _mm256_storeu_ps (bank.z1 + j + 8, _mm256_fnmadd_ps (_mm256_loadu_ps (bank.a1 + j + 8), out1, _mm256_loadu_ps (bank.z2 + j + 8)));
        _mm256_storeu_ps (bank.z2 + j, _mm256_fnmsub_ps (_mm256_loadu_ps (bank.a2 + j), out0, bx0));
        _mm256_storeu_ps (bank.z2 + j + 8, _mm256_fnmsub_ps (_mm256_loadu_ps (bank.a2 + j + 8), out1, bx1));
        acc0 = _mm256_fmadd_ps (_mm256_loadu_ps (bank.amp + j), out0, acc0);
        acc1 = _mm256_fmadd_ps (_mm256_loadu_ps (bank.amp + j + 8), out1, acc1);
    }
    if (j < n)
    {
        const auto bx = _mm256_mul_ps (_mm256_loadu_ps (bank.b0 + j), vx);
        const auto out = _mm256_add_ps (bx, _mm256_loadu_ps (bank.z1 + j));
        _mm256_storeu_ps (bank.z1 + j, _mm256_fnmadd_ps (_mm256_loadu_ps (bank.a1 + j), out, _mm256_loadu_ps (bank.z2 + j)));
        _mm256_storeu_ps (bank.z2 + j, _mm256_fnmsub_ps (_mm256_loadu_ps (bank.a2 + j), out, bx));
        acc0 = _mm256_fmadd_ps (_mm256_loadu_ps (bank.amp + j), out, acc0);
    }
    const auto sum8 = _mm256_add_ps (acc0, acc1);
    const auto sum4 = _mm_add_ps (_mm256_castps256_ps128 (sum8), _mm256_extractf128_ps (sum8, 1));
    const auto sum2 = _mm_add_ps (sum4, _mm_movehl_ps (sum4, sum4));
    return _mm_cvtss_f32 (_mm_add_ss (sum2, _mm_shuffle_ps (sum2, sum2, 1)));
}

bool processorHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}
#endif
} // namespace

ModeBank::ModeBank() noexcept : run (runFor (bestKernel())), selected (bestKernel()) {}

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

ModeBank::Run ModeBank::runFor (Kernel kernel) noexcept
{
#if BRISQUELL_MODEBANK_X86
    if (kernel == Kernel::avx2 && isAvailable (Kernel::avx2))
        return runAvx2;
    if (kernel == Kernel::sse2)
        return runSse2;
#endif
    (void) kernel;
    return runReference;
}

void ModeBank::useKernel (Kernel kernel) noexcept
{
    if (! isAvailable (kernel))
        return;
    selected = kernel;
    run = runFor (kernel);
}

float ModeBank::processReference (float x) noexcept { return runReference (*this, x); }

void ModeBank::setMode (int j, float newB0, float newB1, float newB2, float newA1, float newA2, float amplitude) noexcept
{
    b0[j] = newB0;
    b1[j] = newB1;
    b2[j] = newB2;
    a1[j] = newA1;
    a2[j] = newA2;
    amp[j] = amplitude;
}

void ModeBank::setActiveModes (int n) noexcept
{
    active = std::clamp (n, 0, maxModes);
    for (int j = active; j < maxModes; ++j)
        b0[j] = b1[j] = b2[j] = a1[j] = a2[j] = z1[j] = z2[j] = amp[j] = 0.0f;
}

void ModeBank::clearStates() noexcept
{
    std::fill (std::begin (z1), std::end (z1), 0.0f);
    std::fill (std::begin (z2), std::end (z2), 0.0f);
}
