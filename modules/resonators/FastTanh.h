#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
    #define BRISQUELL_FAST_TANH_SSE2 1
    #include <emmintrin.h>
#else
    #define BRISQUELL_FAST_TANH_SSE2 0
#endif

// The soft clip of every matrix row runs once per row, sample and voice inside the
// feedback loop, where glibc's tanhf (12 to 50 ns a call, each waiting for the last) would
// take 40% of the heaviest patch. This is the [11/10] Pade approximant of tanh (Lambert's
// continued fraction cut after its eleventh term): within 4e-7 of tanh over the whole
// real line once its input is held to +-7.4 (where it reads 0.99999958 and tanh
// 0.99999926), odd, bounded by +-1, and rising wherever tanh rises. The shorter [9/8]
// form is 15 times less accurate, which a loud feedback patch heard at -73 dB. It is
// evaluated in double and rounded once: a float evaluation wobbles by an ulp between
// neighbouring inputs, which would break the monotony the clip relies on. std::tanh is
// its plain reference.
namespace brisquell
{
namespace fastTanhDetail
{
// Where the numbers come from: with y = x^2, tanh x = x / (1 + y / (3 + y / (5 + ...))).
// The fraction's convergents A/B follow A_k = (2k+1) A_(k-1) + y A_(k-2), and the same for
// B, from A_-1 = A_0 = 1, B_-1 = 0, B_0 = 1; the one that ends at 21 (k = 10) gives
// tanh x ~ x B_10(y) / A_10(y), with B_10 = 21!! + 1964187225 y + ... + y^5 and
// A_10 = 21!! + 6547290750 y + ... + 66 y^5, both divided through by 21!! = 13749310575.
// A test rebuilds them by this recurrence.
constexpr double limit = 7.4;
constexpr double scale = 13749310575.0;
constexpr double n1 = 1964187225.0 / scale, n2 = 64324260.0 / scale, n3 = 675675.0 / scale, n4 = 2145.0 / scale, n5 = 1.0 / scale;
constexpr double d1 = 6547290750.0 / scale, d2 = 413513100.0 / scale, d3 = 7567560.0 / scale, d4 = 45045.0 / scale, d5 = 66.0 / scale;
} // namespace fastTanhDetail

// Non-finite input is the caller's to handle (the matrix replaces it by 0 before).
inline float fastTanh (float x) noexcept
{
    using namespace fastTanhDetail;
    auto c = (double) x;
    c = c < -limit ? -limit : c;
    c = c > limit ? limit : c;
    // Estrin's scheme rather than Horner's: the clip sits on the feedback loop's path from
    // one sample to the next, so its latency counts, not its operation count.
    const auto y = c * c, y2 = y * y, y4 = y2 * y2;
    const auto p = c * (((1.0 + n1 * y) + y2 * (n2 + n3 * y)) + y4 * (n4 + n5 * y));
    const auto q = ((1.0 + d1 * y) + y2 * (d2 + d3 * y)) + y4 * (d4 + d5 * y);
    // No clamp of the result: on the held input it stays within +-0.99999958, and a clamp
    // would lengthen the feedback path for nothing (the tests hold the bound).
    return (float) (p / q);
}

// Four values at once (the four rows of one sample), lane by lane the same arithmetic as
// fastTanh and so the same results bit for bit.
inline void fastTanh4 (const float* in, float* out) noexcept
{
#if BRISQUELL_FAST_TANH_SSE2
    using namespace fastTanhDetail;
    const auto evaluate = [] (__m128d c) noexcept {
        c = _mm_max_pd (c, _mm_set1_pd (-limit));
        c = _mm_min_pd (c, _mm_set1_pd (limit));
        const auto y = _mm_mul_pd (c, c);
        const auto y2 = _mm_mul_pd (y, y);
        const auto y4 = _mm_mul_pd (y2, y2);
        // a + b y, with a and b constants.
        const auto line = [&y] (double a, double b) noexcept { return _mm_add_pd (_mm_set1_pd (a), _mm_mul_pd (_mm_set1_pd (b), y)); };
        const auto p =
            _mm_mul_pd (c, _mm_add_pd (_mm_add_pd (line (1.0, n1), _mm_mul_pd (y2, line (n2, n3))), _mm_mul_pd (y4, line (n4, n5))));
        const auto q = _mm_add_pd (_mm_add_pd (line (1.0, d1), _mm_mul_pd (y2, line (d2, d3))), _mm_mul_pd (y4, line (d4, d5)));
        return _mm_cvtpd_ps (_mm_div_pd (p, q));
    };
    const auto v = _mm_loadu_ps (in);
    const auto low = evaluate (_mm_cvtps_pd (v));
    const auto high = evaluate (_mm_cvtps_pd (_mm_movehl_ps (v, v)));
    _mm_storeu_ps (out, _mm_movelh_ps (low, high));
#else
    for (int i = 0; i < 4; ++i)
        out[i] = fastTanh (in[i]);
#endif
}
} // namespace brisquell
