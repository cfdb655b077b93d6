#include "modules/resonators/ModalResonator.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
using namespace brisquell;

juce::String oneDecimal (float value, int) { return juce::String (value, 1); }

enum ModalKey : int { modes, resOn, resOff, resSlopeOn, resSlopeOff, modalCount };

constexpr std::array<ParameterSpec, modalCount> modalTable { {
    integer (modes, "modes", " Modes", 1, 128, 32),
    continuous (resOn, "resOn", " Res On", { 0.0f, 100.0f, 0.1f, 1.0f }, 60.0f, "dB", oneDecimal),
    continuous (resOff, "resOff", " Res Off", { 0.0f, 100.0f, 0.1f, 1.0f }, 20.0f, "dB", oneDecimal),
    continuous (resSlopeOn, "resSlopeOn", " Res Slope On", { 0.0f, 100.0f, 0.1f, 1.0f }, 60.0f, "dB", oneDecimal),
    continuous (resSlopeOff, "resSlopeOff", " Res Slope Off", { 0.0f, 100.0f, 0.1f, 1.0f }, 40.0f, "dB", oneDecimal),
} };
static_assert (keysInOrder (modalTable));

// The rectangular plate and membrane; the beam/string declares its own geometry.
enum GeometryKey : int { aspect, inX, inY, outX, outY, geometryCount };

constexpr std::array<ParameterSpec, geometryCount> geometryTable { {
    continuous (aspect, "aspect", " Aspect", { 1.0f, 5.0f, 0.01f, 1.0f }, 1.0f),
    continuous (inX, "inX", " In X", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.3f),
    continuous (inY, "inY", " In Y", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.3f),
    continuous (outX, "outX", " Out X", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.7f),
    continuous (outY, "outY", " Out Y", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.6f),
} };
static_assert (keysInOrder (geometryTable));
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
    brisquell::bindRawValues (std::array { &modesValue, &resOnValue, &resOffValue, &resSlopeOnValue, &resSlopeOffValue }, modalTable,
                              source, prefix);
    assignGeometryParameters (source, prefix);
}

void ModalResonator::assignGeometryParameters (ParamSource& source, const juce::String& prefix)
{
    brisquell::bindRawValues (std::array { &aspectValue, &inXValue, &inYValue, &outXValue, &outYValue }, geometryTable, source, prefix);
}

float ModalResonator::modeFrequency (int, int, float f0, float) const { return f0; }

float ModalResonator::modeGainCompensation (float w) const
{
    if (w < 1.0e-7f)
        return 32.0f;
    return std::clamp (std::sqrt (0.01f / w), 0.5f, 32.0f);
}

bool ModalResonator::checkGeometryParameters()
{
    if (aspectValue == nullptr)
        return false;

    const auto newAspect = aspectValue->load();
    const auto newInX = inXValue->load();
    const auto newInY = inYValue->load();
    const auto newOutX = outXValue->load();
    const auto newOutY = outYValue->load();
    const auto changed = ! brisquell::approximatelyEqual (newAspect, aspect) || ! brisquell::approximatelyEqual (newInX, inX)
                      || ! brisquell::approximatelyEqual (newInY, inY) || ! brisquell::approximatelyEqual (newOutX, outX)
                      || ! brisquell::approximatelyEqual (newOutY, outY);
    aspect = newAspect;
    inX = newInX;
    inY = newInY;
    outX = newOutX;
    outY = newOutY;
    return changed;
}

void ModalResonator::checkParameters()
{
    auto changed = checkCommonParameters();
    updateGateCoefficient();

    if (modesValue != nullptr)
    {
        const auto m = (int) modesValue->load();
        const auto toDamping = [] (std::atomic<float>* value) { return 0.1f * std::pow (10.0f, -value->load() / 20.0f); };
        const auto newDampingOn = toDamping (resOnValue);
        const auto newDampingOff = toDamping (resOffValue);
        const auto newSlopeOn = toDamping (resSlopeOnValue);
        const auto newSlopeOff = toDamping (resSlopeOffValue);

        const auto paramsChanged = m != modeCount || ! brisquell::approximatelyEqual (newDampingOn, dampingOn)
                                || ! brisquell::approximatelyEqual (newDampingOff, dampingOff)
                                || ! brisquell::approximatelyEqual (newSlopeOn, slopeOn)
                                || ! brisquell::approximatelyEqual (newSlopeOff, slopeOff);
        modeCount = m;
        dampingOn = newDampingOn;
        dampingOff = newDampingOff;
        slopeOn = newSlopeOn;
        slopeOff = newSlopeOff;

        const auto geometryChanged = checkGeometryParameters();
        changed = changed || paramsChanged || geometryChanged;
    }

    // A rebuild sorts up to 1024 candidates: only when something it depends on moved.
    if (changed)
        recomputeModes();
}

int ModalResonator::collectRectangleCandidates (float f0, Candidate* out, int max) const
{
    constexpr float pi = 3.1415927f;
    constexpr int maxRows = 16; // ceil (sqrt (128)) + 2 = 14
    constexpr int maxColumns = maxCandidates / 3 + 1;

    max = std::min (max, maxCandidates);
    const auto rows = std::min ((int) std::ceil (std::sqrt ((double) std::clamp (modeCount, 1, maxModes))) + 2, maxRows);
    const auto perRow = std::clamp (std::min (max / rows, (int) std::ceil ((float) rows * aspect) + 2), 0, maxColumns);

    // Each sine depends on the row or on the column only: a few dozen instead of four per
    // candidate, with the same float expressions and so the same gains.
    float rowOut[maxRows + 1], rowIn[maxRows + 1], columnOut[maxColumns + 1], columnIn[maxColumns + 1];
    for (int m = 1; m <= rows; ++m)
    {
        rowOut[m] = std::sin (pi * (float) m * outX);
        rowIn[m] = std::sin (pi * (float) m * inX);
    }
    for (int n = 1; n <= perRow; ++n)
    {
        columnOut[n] = std::sin (pi * (float) n * outY);
        columnIn[n] = std::sin (pi * (float) n * inY);
    }

    int written = 0;
    for (int m = 1; m <= rows; ++m)
        for (int n = 1; n <= perRow && written < max; ++n)
            out[written++] = { modeFrequency (m, n, f0, aspect),
                               (2.0f * rowOut[m] * columnOut[n]) * (2.0f * rowIn[m] * columnIn[n]) };
    return written;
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
    const auto a0 = 1.0 + alpha;
    bank.setMode (j,
                  (float) (alpha / a0),
                  0.0f,
                  (float) (-alpha / a0),
                  (float) (-2.0 * modeCos[j] / a0),
                  (float) ((1.0 - alpha) / a0),
                  modeGains[j] * modeGainCompensation (w));
}

void ModalResonator::recomputeModes()
{
    gateAtRecompute = gate;
    damping = dampingOff + (dampingOn - dampingOff) * gate;
    slope = slopeOff + (slopeOn - slopeOff) * gate;

    const auto f0 = tunedFrequency();
    const auto limit = 0.49f * (float) spec.sampleRate;
    const auto count = std::clamp (collectCandidates (f0, candidates, maxCandidates), 0, maxCandidates);

    // Out-of-range candidates would be skipped after the sort anyway; leaving them out
    // first also keeps NaN away from the comparisons. Positive floats order like their bits.
    int inRange = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto f = candidates[i].frequency;
        if (f >= 20.0f && f <= limit)
            candidateOrder[inRange++] = ((std::uint64_t) std::bit_cast<std::uint32_t> (f) << 32) | (std::uint64_t) i;
    }

    // Only the lowest modeCount are used: select them, then sort just those.
    const auto wanted = std::min (std::clamp (modeCount, 0, maxModes), inRange);
    if (wanted < inRange)
        std::nth_element (candidateOrder, candidateOrder + wanted, candidateOrder + inRange);
    std::sort (candidateOrder, candidateOrder + wanted);

    const auto sampleRate = spec.sampleRate;
    for (int j = 0; j < wanted; ++j)
    {
        const auto& candidate = candidates[candidateOrder[j] & 0xffffffffu];
        modeFrequencies[j] = candidate.frequency;
        modeGains[j] = candidate.gain;
        const auto omega = juce::MathConstants<double>::twoPi * (double) candidate.frequency / sampleRate;
        modeSin[j] = std::sin (omega);
        modeCos[j] = std::cos (omega);
        deriveMode (j, f0);
    }
    activeModes = wanted;
    bank.setActiveModes (wanted);
}

void ModalResonator::prepareImpl (const juce::dsp::ProcessSpec&)
{
    bank.clearStates();
    recomputeModes();
}

void ModalResonator::resetImpl() { bank.clearStates(); }

float ModalResonator::processSample (float x)
{
    smoothGate();

    // During a release the damping follows the gate; the coefficients follow in steps.
    if (std::abs (gate - gateAtRecompute) > 0.005f)
    {
        gateAtRecompute = gate;
        damping = dampingOff + (dampingOn - dampingOff) * gate;
        slope = slopeOff + (slopeOn - slopeOff) * gate;
        const auto f0 = tunedFrequency();
        for (int j = 0; j < activeModes; ++j)
            deriveMode (j, f0);
    }

    return bank.process (x);
}
