#include "modules/resonators/ModalResonator.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
    #include <immintrin.h>
#endif

namespace
{
using namespace brisquell;

juce::String oneDecimal (float value, int)
{
    return juce::String (value, 1);
}

using M = ModalResonator::ModalParams;
using G = ModalResonator::GeometryParams;

constexpr std::array<ParameterSpec, M::count> modalTable { {
    integer (M::modes, "modes", " Modes", 1, 128, 32),
    continuous (M::resOn, "resOn", " Res On", { 0.0f, 100.0f, 0.1f, 1.0f }, 60.0f, "dB", oneDecimal),
    continuous (M::resOff, "resOff", " Res Off", { 0.0f, 100.0f, 0.1f, 1.0f }, 20.0f, "dB", oneDecimal),
    continuous (M::resSlopeOn, "resSlopeOn", " Res Slope On", { 0.0f, 100.0f, 0.1f, 1.0f }, 60.0f, "dB", oneDecimal),
    continuous (M::resSlopeOff, "resSlopeOff", " Res Slope Off", { 0.0f, 100.0f, 0.1f, 1.0f }, 40.0f, "dB", oneDecimal),
} };
static_assert (keysInOrder (modalTable));

// The rectangular plate and membrane; the beam/string declares its own geometry.
constexpr std::array<ParameterSpec, G::count> geometryTable { {
    continuous (G::aspect, "aspect", " Aspect", { 1.0f, 5.0f, 0.01f, 1.0f }, 1.0f),
    continuous (G::inX, "inX", " In X", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.3f),
    continuous (G::inY, "inY", " In Y", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.3f),
    continuous (G::outX, "outX", " Out X", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.7f),
    continuous (G::outY, "outY", " Out Y", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.6f),
} };
static_assert (keysInOrder (geometryTable));

// A damping in dB becomes the bank's damping factor.
float toDamping (float dB) noexcept
{
    return 0.1f * std::pow (10.0f, -dB / 20.0f);
}
} // namespace

namespace
{
// The series in double: two modes per instruction on every x86-64 processor, four where it
// has AVX. Both forms run the same multiplies and adds in the same order (AVX alone brings
// no fused multiply-add), so they give the same bits.
#if defined(__GNUC__) && defined(__x86_64__)
    #define BRISQUELL_MODAL_X86 1
#else
    #define BRISQUELL_MODAL_X86 0
#endif

#if defined(__GNUC__)
    #define BRISQUELL_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
    #define BRISQUELL_ALWAYS_INLINE inline
#endif

BRISQUELL_ALWAYS_INLINE void sinCosSeriesInline (const double* omega, double* sines, double* cosines, int n) noexcept
{
    // With x = omega - pi/2 in (-pi/2, pi/2): sin omega = cos x and cos omega = -sin x,
    // both from their Taylor series, whose first omitted terms are below 1e-18 there.
    // Coefficients from the highest power down: sin x = x (1 - x^2/3! + ... + x^20/21!),
    // cos x = 1 - x^2/2! + ... - x^22/22!.
    static constexpr double sinTerms[] = { 1.0 / 51090942171709440000.0,
                                           -1.0 / 121645100408832000.0,
                                           1.0 / 355687428096000.0,
                                           -1.0 / 1307674368000.0,
                                           1.0 / 6227020800.0,
                                           -1.0 / 39916800.0,
                                           1.0 / 362880.0,
                                           -1.0 / 5040.0,
                                           1.0 / 120.0,
                                           -1.0 / 6.0,
                                           1.0 };
    static constexpr double cosTerms[] = { -1.0 / 1124000727777607680000.0,
                                           1.0 / 2432902008176640000.0,
                                           -1.0 / 6402373705728000.0,
                                           1.0 / 20922789888000.0,
                                           -1.0 / 87178291200.0,
                                           1.0 / 479001600.0,
                                           -1.0 / 3628800.0,
                                           1.0 / 40320.0,
                                           -1.0 / 720.0,
                                           1.0 / 24.0,
                                           -0.5,
                                           1.0 };
    constexpr double halfPi = 1.5707963267948966;
    for (int j = 0; j < n; ++j)
    {
        const auto x = omega[j] - halfPi;
        const auto x2 = x * x;
        auto sinX = 0.0, cosX = 0.0;
        for (auto k : sinTerms)
            sinX = k + x2 * sinX;
        for (auto k : cosTerms)
            cosX = k + x2 * cosX;
        sines[j] = cosX;
        cosines[j] = -(x * sinX);
    }
}

void sinCosSeries (const double* omega, double* sines, double* cosines, int n) noexcept
{
    sinCosSeriesInline (omega, sines, cosines, n);
}

#if BRISQUELL_MODAL_X86
__attribute__ ((target ("avx"))) void sinCosAvx (const double* omega, double* sines, double* cosines, int n) noexcept
{
    sinCosSeriesInline (omega, sines, cosines, n);
}

bool processorHasAvx() noexcept
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return has;
}

// ModeBank::bandPass four modes at a time, where the processor has AVX: the operations of
// bandPassTwoWide, each rounding exactly and no fused multiply-add among them,
// so the same bits. The divisions bound a rebuild, and at four lanes they take half the time
// (a rebuild every 5 ms per plate and voice while LFOs move the plates). Returns how many
// modes it made.
__attribute__ ((target ("avx"))) int bandPassAvx (const double* sines, const double* cosines, const float* q, const float* compensation,
                                                  ModeBank::Coefficients* out, int count) noexcept
{
    const auto one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), sign = _mm256_set1_pd (-0.0);
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        const auto sine = _mm256_loadu_pd (sines + j), cosine = _mm256_loadu_pd (cosines + j);
        const auto alpha = _mm256_div_pd (sine, _mm256_mul_pd (two, _mm256_cvtps_pd (_mm_loadu_ps (q + j))));
        const auto onePlusAlpha = _mm256_add_pd (one, alpha);
        const auto f = _mm256_mul_pd (_mm256_andnot_pd (sign, sine),
                                      _mm256_sqrt_pd (_mm256_div_pd (two, _mm256_mul_pd (_mm256_add_pd (one, cosine), onePlusAlpha))));
        const auto fq = _mm256_div_pd (_mm256_mul_pd (two, alpha), _mm256_mul_pd (onePlusAlpha, f));
        const auto b0 = _mm256_mul_pd (_mm256_div_pd (alpha, onePlusAlpha), _mm256_cvtps_pd (_mm_loadu_ps (compensation + j)));
        alignas (16) float gains[4], fs[4], cs[4];
        _mm_store_ps (gains, _mm256_cvtpd_ps (_mm256_div_pd (b0, f)));
        _mm_store_ps (fs, _mm256_cvtpd_ps (f));
        _mm_store_ps (cs, _mm256_cvtpd_ps (_mm256_add_pd (f, fq)));
        for (int i = 0; i < 4; ++i)
            out[j + i] = { gains[i], fs[i], cs[i] };
    }
    return j;
}
#endif

// ModeBank::bandPass two modes at a time from mode `first`, on every x86-64 processor: a
// square root and three divisions per mode in double, which the compiler leaves scalar. Both
// round exactly, so the bits are its own. Returns the mode after the last it made; elsewhere
// it makes none.
int bandPassTwoWide (const double* sines, const double* cosines, const float* q, const float* compensation, ModeBank::Coefficients* out,
                     int first, int count) noexcept
{
    int j = first;
#if defined(__SSE2__) || defined(_M_X64)
    const auto one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0), sign = _mm_set1_pd (-0.0);
    for (; j + 2 <= count; j += 2)
    {
        const auto sine = _mm_loadu_pd (sines + j), cosine = _mm_loadu_pd (cosines + j);
        const auto alpha = _mm_div_pd (
            sine, _mm_mul_pd (two, _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (q + j))))));
        const auto onePlusAlpha = _mm_add_pd (one, alpha);
        const auto f =
            _mm_mul_pd (_mm_andnot_pd (sign, sine), _mm_sqrt_pd (_mm_div_pd (two, _mm_mul_pd (_mm_add_pd (one, cosine), onePlusAlpha))));
        const auto fq = _mm_div_pd (_mm_mul_pd (two, alpha), _mm_mul_pd (onePlusAlpha, f));
        const auto scale = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (compensation + j))));
        const auto b0 = _mm_mul_pd (_mm_div_pd (alpha, onePlusAlpha), scale);
        alignas (16) double gains[2], fs[2], cs[2];
        _mm_store_pd (gains, _mm_div_pd (b0, f));
        _mm_store_pd (fs, f);
        _mm_store_pd (cs, _mm_add_pd (f, fq));
        for (int i = 0; i < 2; ++i)
            out[j + i] = { (float) gains[i], (float) fs[i], (float) cs[i] };
    }
#else
    juce::ignoreUnused (sines, cosines, q, compensation, out, count);
#endif
    return j;
}
} // namespace

void ModalResonator::addParametersToLayout (ParameterList& params, const juce::String& prefix)
{
    addCommonParameters (params, prefix);
    addGateParameters (params, prefix);
    addModalParameters (params, prefix);
}

void ModalResonator::addModalParameters (ParameterList& params, const juce::String& prefix)
{
    brisquell::addParameters (params, modalTable, prefix, 0);
    addGeometryParameters (params, prefix);
}

void ModalResonator::addGeometryParameters (ParameterList& params, const juce::String& prefix)
{
    brisquell::addParameters (params, geometryTable, prefix, 0);
}

void ModalResonator::assignParameters (ParamSource& source, const juce::String& prefix)
{
    assignCommonParameters (source, prefix);
    assignGateParameters (source, prefix);
    brisquell::bindParameters (modalParameters, modalTable, source, prefix);
    assignGeometryParameters (source, prefix);
}

void ModalResonator::assignGeometryParameters (ParamSource& source, const juce::String& prefix)
{
    brisquell::bindParameters (geometryParameters, geometryTable, source, prefix);
}

float ModalResonator::modeFrequency (int, int, float f0, float) const
{
    return f0;
}

bool ModalResonator::checkGeometryParameters()
{
    bool changed = false;
    for (auto [parameter, field] : { std::pair { G::aspect, &aspect }, std::pair { G::inX, &inX }, std::pair { G::inY, &inY },
                                     std::pair { G::outX, &outX }, std::pair { G::outY, &outY } })
        changed |= geometryParameters[(size_t) parameter].changed (*field);
    return changed;
}

void ModalResonator::checkParameters()
{
    auto changed = checkCommonParameters();
    updateGateCoefficient();
    auto dampingMoved = false, pointsMoved = false;

    if (modalParameters[M::modes].raw != nullptr)
    {
        auto paramsChanged = false;
        float value = 0.0f;
        if (modalParameters[M::modes].changed (value))
        {
            paramsChanged = (int) value != modeCount;
            modeCount = (int) value;
        }
        for (auto [parameter, field] : { std::pair { M::resOn, &dampingOn }, std::pair { M::resOff, &dampingOff },
                                         std::pair { M::resSlopeOn, &slopeOn }, std::pair { M::resSlopeOff, &slopeOff } })
        {
            if (modalParameters[(size_t) parameter].changed (value))
            {
                *field = toDamping (value);
                paramsChanged = true;
            }
        }

        const auto geometryChanged = checkGeometryParameters();
        changed = changed || paramsChanged || geometryChanged;
        dampingMoved = paramsChanged;
        pointsMoved = geometryChanged;
    }

    // A rebuild sorts up to 1024 candidates: only when something it depends on moved, and
    // only when the modes' frequencies may have moved. Modulated damping or points (an LFO
    // moves them every block) refresh what they touch in place.
    // The checks come every few milliseconds while modulation moves the values in every one
    // of them: the modes follow at most once per updateSeconds, the latest values then, and a
    // new note (the first check after a reset) at once. A rebuild at every check would triple
    // the cost of a patch whose LFOs move the plates.
    checksSinceUpdate = std::min (checksSinceUpdate + 1, checksPerUpdate);
    updatePending = updatePending || changed;
    pointsPending = pointsPending || pointsMoved;
    dampingPending = dampingPending || dampingMoved;
    if (! updatePending || (! updateAtOnce && checksSinceUpdate < checksPerUpdate))
        return;
    updateAtOnce = false;
    checksSinceUpdate = 0;
    pointsMoved = std::exchange (pointsPending, false);
    dampingMoved = std::exchange (dampingPending, false);
    updatePending = false;

    const auto frequenciesMoved = tunedFrequency() != f0AtRebuild || modeCount != countAtRebuild || frequencyShape() != shapeAtRebuild
                                  || spec.sampleRate != rateAtRebuild;
    if (frequenciesMoved)
        recomputeModes();
    else
        refreshModes (pointsMoved, dampingMoved);
}

void ModalResonator::refreshModes (bool pointsMoved, bool dampingMoved) noexcept
{
    if (pointsMoved)
        refreshGains();

    // A full rebuild would blend the damping at today's gate: so does this.
    if (dampingMoved || gate != gateAtRecompute)
    {
        followGate();
        return;
    }
    for (int j = 0; j < activeModes; ++j)
        bank.setAmplitude (j, modeGains[j]);
}


void ModalResonator::refreshGains() noexcept
{
    // Same frequencies, so the same candidate list in the same places: the modes keep
    // their candidates and take their new gains.
    collectCandidates (f0AtRebuild, candidates, maxCandidates);
    for (int j = 0; j < activeModes; ++j)
        modeGains[j] = candidates[candidateOrder[j] & 0xffffffffu].gain;
}

void ModalResonator::deriveMode (int j, float f0) noexcept
{
    auto w = f0 > 0.0f ? (modeFrequencies[j] / f0 - 1.0f) * slope + damping : damping;
    float q;
    if (w < 1.0e-6f)
    {
        w = 1.0e-6f;
        q = 100000.0f;
    }
    else if (w > 0.99f)
    {
        w = 0.99f;
        q = 1.0f / (2.0f * 0.99f);
    }
    else
    {
        q = std::min (1.0f / (2.0f * w), 100000.0f);
    }

    const auto alpha = modeSin[j] / (2.0 * (double) q);
    // The compensation scales what enters the mode, not what leaves it: when a release raises
    // the damping, what already rings keeps its level and only decays faster. Scaled at the
    // output, every step of the gate stepped the ringing down (a tick 3 ms after the key).
    modeCompensation[j] = modeGainCompensation (w);
    bank.setMode (j, ModeBank::bandPass (modeSin[j], modeCos[j], alpha, modeCompensation[j]), modeGains[j]);
}

void ModalResonator::deriveModes (int count, float f0) noexcept
{
    count = std::clamp (count, 0, maxModes);
    float w[maxModes], q[maxModes];
    deriveDampings (count, f0, w, q);
    compensateModes (count, w);
    ModeBank::Coefficients coefficients[maxModes];
    bandPassModes (modeSin, modeCos, q, modeCompensation, coefficients, count, wideCoefficients);
    for (int j = 0; j < count; ++j)
        bank.setMode (j, coefficients[j], modeGains[j]);
}

void ModalResonator::deriveDampings (int count, float f0, float* w, float* q) const noexcept
{
    // deriveMode's branches become selects: below 1e-6 the damping is 1e-6 and 1 / (2 w) lies
    // above the Q limit, so the limit gives the same Q; above 0.99 it is 0.99 and the Q
    // 1 / (2 x 0.99).
    const auto s = slope, d = damping;
    if (f0 > 0.0f)
        for (int j = 0; j < count; ++j)
            w[j] = (modeFrequencies[j] / f0 - 1.0f) * s + d;
    else
        std::fill (w, w + count, d);
    for (int j = 0; j < count; ++j)
    {
        auto x = w[j];
        x = x < 1.0e-6f ? 1.0e-6f : x;
        x = 0.99f < x ? 0.99f : x;
        w[j] = x;
    }
    for (int j = 0; j < count; ++j)
    {
        const auto r = 1.0f / (2.0f * w[j]);
        q[j] = 100000.0f < r ? 100000.0f : r;
    }
}

void ModalResonator::compensateModes (int count, const float* w) noexcept
{
    // compensate (w, c) in stages.
    const auto c = gainCompensation();
    float root[maxModes];
    for (int j = 0; j < count; ++j)
        root[j] = c.reference / w[j];
    int j = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // std::sqrt keeps an error check per call that stops the compiler from vectorising it;
    // sqrtps rounds exactly as the scalar root does.
    for (; j + 4 <= count; j += 4)
        _mm_storeu_ps (root + j, _mm_sqrt_ps (_mm_loadu_ps (root + j)));
#endif
    for (; j < count; ++j)
        root[j] = std::sqrt (root[j]);
    for (j = 0; j < count; ++j)
    {
        // std::clamp's order of tests, on values rather than references, which the compiler
        // would not turn into selects.
        auto r = root[j];
        r = r < 0.5f ? 0.5f : r;
        r = c.cap < r ? c.cap : r;
        modeCompensation[j] = w[j] < 1.0e-7f ? c.cap : r;
    }
}

void ModalResonator::bandPassModes (const double* sines, const double* cosines, const float* q, const float* compensation,
                                    ModeBank::Coefficients* out, int count, bool wide) noexcept
{
    int j = 0;
#if BRISQUELL_MODAL_X86
    if (wide && processorHasAvx())
        j = bandPassAvx (sines, cosines, q, compensation, out, count);
#endif
    juce::ignoreUnused (wide);
    j = bandPassTwoWide (sines, cosines, q, compensation, out, j, count);
    for (; j < count; ++j)
        out[j] = ModeBank::bandPass (sines[j], cosines[j], sines[j] / (2.0 * (double) q[j]), compensation[j]);
}

void ModalResonator::sinCosReference (const double* omega, double* sines, double* cosines, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        sines[j] = std::sin (omega[j]);
        cosines[j] = std::cos (omega[j]);
    }
}

void ModalResonator::sinCosFast (const double* omega, double* sines, double* cosines, int n, bool wide) noexcept
{
#if BRISQUELL_MODAL_X86
    if (wide && processorHasAvx())
        return sinCosAvx (omega, sines, cosines, n);
#endif
    juce::ignoreUnused (wide);
    sinCosSeries (omega, sines, cosines, n);
}

void ModalResonator::recomputeModes()
{
    gateAtRecompute = gate;
    damping = dampingOff + (dampingOn - dampingOff) * gate;
    slope = slopeOff + (slopeOn - slopeOff) * gate;

    const auto f0 = tunedFrequency();
    const auto count = std::clamp (collectCandidates (f0, candidates, maxCandidates), 0, maxCandidates);
    auto keys = gatherKeys (count, 0.49f * (float) spec.sampleRate);

    // Only the lowest modeCount are used: select them, then sort just those.
    const auto wanted = std::min (std::clamp (modeCount, 0, maxModes), keys.inRange);
    if (keys.rising)
    {
        keys.runStarts[keys.runs] = keys.inRange;
        mergeLowest (keys.runStarts, keys.runs, wanted);
        ++rebuildsMerged;
    }
    else
    {
        if (wanted < keys.inRange)
            std::nth_element (candidateOrder, candidateOrder + wanted, candidateOrder + keys.inRange);
        std::sort (candidateOrder, candidateOrder + wanted);
    }
    installLowestModes (wanted, f0);

    f0AtRebuild = f0;
    countAtRebuild = modeCount;
    shapeAtRebuild = frequencyShape();
    rateAtRebuild = spec.sampleRate;
}

namespace
{
std::uint64_t candidateKey (float frequency, int index) noexcept
{
    // Positive floats order like their bits; the index below keeps equal frequencies apart.
    return ((std::uint64_t) std::bit_cast<std::uint32_t> (frequency) << 32) | (std::uint64_t) index;
}
} // namespace

ModalResonator::GatheredKeys ModalResonator::gatherKeys (int count, float limit) noexcept
{
    // Out-of-range candidates would be skipped after the sort anyway; leaving them out
    // first also keeps NaN away from the comparisons.
    // Candidates in rising runs (the rows of a grid) are merged rather than sorted: a sort's
    // comparisons, which a processor cannot predict, would be a third of a rebuild, and a modulated
    // shape rebuilds every block. The same keys make the same order either way.
    GatheredKeys keys;
    const auto runLength = mergeSortedRuns ? std::min (sortedRunLength(), count) : 0;
    keys.runs = runLength > 0 ? (count + runLength - 1) / runLength : 0;
    keys.rising = keys.runs > 0 && keys.runs <= maxGridRows;
    const auto step = keys.runs > 0 ? runLength : std::max (count, 1);
    for (int first = 0, run = 0; first < count; first += step, ++run)
    {
        const auto end = std::min (count, first + step);
        if (keys.rising)
        {
            keys.runStarts[run] = keys.inRange;
            if (gatherRisingRun (first, end, limit, keys.inRange))
                continue;
        }
        gatherRun (first, end, limit, keys);
    }
    return keys;
}

bool ModalResonator::gatherRisingRun (int first, int end, float limit, int& inRange) noexcept
{
    // A run that never falls (so holds no NaN unless it is a single one) has its candidates
    // in band side by side: those below 20 Hz come first, those above the limit last.
    // Counting them takes no branch per candidate (the counts are integers so that the
    // compiler vectorises the loop), and the keys between are the ones gatherRun would
    // write, in the same places. False, and nothing written, for a run that falls.
    int falls = 0;
    int below = candidates[first].frequency < 20.0f ? 1 : 0, notAbove = candidates[first].frequency <= limit ? 1 : 0;
    for (int i = first + 1; i < end; ++i)
    {
        const auto f = candidates[i].frequency;
        below += f < 20.0f ? 1 : 0;
        notAbove += f <= limit ? 1 : 0;
        falls |= f >= candidates[i - 1].frequency ? 0 : 1;
    }
    if (falls != 0)
        return false;
    const auto low = first + below, high = first + std::max (below, notAbove);
    for (int i = low; i < high; ++i)
        candidateOrder[inRange + i - low] = candidateKey (candidates[i].frequency, i);
    inRange += high - low;
    return true;
}

void ModalResonator::gatherRun (int first, int end, float limit, GatheredKeys& keys) noexcept
{
    // The plain gathering, candidate by candidate; the keys' order is checked on the way, so
    // that runs which rise only once out-of-band candidates are left out can still be merged.
    const auto start = keys.inRange;
    auto inRange = start;
    auto rising = keys.rising;
    for (int i = first; i < end; ++i)
    {
        const auto f = candidates[i].frequency;
        if (f >= 20.0f && f <= limit)
        {
            const auto key = candidateKey (f, i);
            rising = rising && (inRange == start || key > candidateOrder[inRange - 1]);
            candidateOrder[inRange++] = key;
        }
    }
    keys.inRange = inRange;
    keys.rising = rising;
}

void ModalResonator::installLowestModes (int wanted, float f0) noexcept
{
    const auto sampleRate = spec.sampleRate;
    double omega[maxModes];
    for (int j = 0; j < wanted; ++j)
    {
        const auto& candidate = candidates[candidateOrder[j] & 0xffffffffu];
        modeFrequencies[j] = candidate.frequency;
        modeGains[j] = candidate.gain;
    }
    // Apart from the gathering, so that the divisions go two at a time.
    for (int j = 0; j < wanted; ++j)
        omega[j] = juce::MathConstants<double>::twoPi * (double) modeFrequencies[j] / sampleRate;
    sinCosFast (omega, modeSin, modeCos, wanted);
    deriveModes (wanted, f0);
    activeModes = wanted;
    bank.setActiveModes (wanted);
}

void ModalResonator::mergeLowest (const int* runStarts, int runs, int wanted) noexcept
{
    // A winner tree over the runs' heads: node p holds the lower of nodes 2p and 2p + 1; the
    // leaves (from `leaves` on) hold the heads. After the root is taken, its run's next key
    // climbs its path against the siblings, which did not change. Each pop waits on the one
    // before, so the chain from one root to the next is kept short: the key carries its run
    // in bits the candidate index leaves free (a run's indices all lie below the next run's,
    // so the order stays that of the plain keys), the key after each head waits ready in a
    // small table, and the climb is a fixed number of minimums without branches.
    constexpr int leaves = maxGridRows;
    constexpr int depth = std::bit_width ((unsigned) leaves) - 1;
    constexpr int runShift = 16;
    static_assert (1 << depth == leaves && maxCandidates <= 1 << runShift);
    constexpr auto runBits = (std::uint64_t) (leaves - 1) << runShift;

    int next[leaves], end[leaves];
    // Past its end a run reads as exhausted; the read itself stays inside the array.
    const auto keyAt = [&] (int index, int r) noexcept {
        const auto inRun = -(std::uint64_t) (index < end[r]);
        return (candidateOrder[std::min (index, maxCandidates - 1)] | ((std::uint64_t) r << runShift)) | ~inRun;
    };
    std::uint64_t key[2 * leaves], upcoming[leaves];
    for (int r = 0; r < leaves; ++r)
    {
        next[r] = r < runs ? runStarts[r] : 0;
        end[r] = r < runs ? runStarts[r + 1] : 0;
        key[leaves + r] = keyAt (next[r], r);
        upcoming[r] = keyAt (next[r] + 1, r);
    }
    for (int p = leaves - 1; p >= 1; --p)
        key[p] = std::min (key[2 * p], key[2 * p + 1]);

    std::uint64_t lowest[maxModes];
    auto root = key[1];
    for (int j = 0; j < wanted; ++j)
    {
        lowest[j] = root & ~runBits;
        const auto run = (int) ((root & runBits) >> runShift);
        auto climbing = upcoming[run];
        upcoming[run] = keyAt (++next[run] + 1, run);
        auto p = leaves + run;
        key[p] = climbing;
        for (int level = 0; level < depth; ++level)
        {
            climbing = std::min (climbing, key[p ^ 1]);
            p /= 2;
            key[p] = climbing;
        }
        root = climbing;
    }
    std::copy (lowest, lowest + wanted, candidateOrder);
}

void ModalResonator::prepareImpl (const juce::dsp::ProcessSpec& newSpec)
{
    bank.clearStates();
    recomputeModes();
    // Checks come once per block of the prepared length.
    checksPerUpdate = std::max (1, (int) std::lround (newSpec.sampleRate * updateSeconds / std::max (1u, newSpec.maximumBlockSize)));
    checksSinceUpdate = checksPerUpdate;
    updateAtOnce = true;
}

void ModalResonator::resetImpl()
{
    bank.clearStates();
    updateAtOnce = true;
}

void ModalResonator::followGate() noexcept
{
    gateAtRecompute = gate;
    damping = dampingOff + (dampingOn - dampingOff) * gate;
    slope = slopeOff + (slopeOn - slopeOff) * gate;
    deriveModes (activeModes, tunedFrequency());
}
