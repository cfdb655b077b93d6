/*
 * Shapes audio like a valve, one sample at a time. The loudest channel feeds a sag envelope that
 * lowers the curve's headroom. Each channel is split at 1500 Hz, its highs are scaled by the tone
 * gain, and it is driven into the chosen curve. The highs are then divided back, a DC blocker is
 * applied, and the output gain follows. prepare must run before any audio: numStates is 0 until
 * then, so process returns at once and leaves the buffer untouched. Buffers with more than four
 * channels are always left as they are.
 */
#include "effects/Tube.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <cmath>

namespace
{
using P = Tube::Params;
using namespace brisquell;

constexpr std::array<ParameterSpec, P::count> parameterTable { {
    toggle (P::on, "Tube_On", " Tube On", false),
    continuous (P::drive, "Tube_Drive", " Tube Drive", { 0.0f, 40.0f, 0.01f }, 0.0f),
    continuous (P::bias, "Tube_Bias", " Tube Bias", { 0.0f, 0.5f, 0.01f }, 0.0f),
    continuous (P::tone, "Tube_Tone", " Tube Tone", { -1.0f, 1.0f, 0.01f }, 0.0f),
    continuous (P::sag, "Tube_Sag", " Tube Sag", { 0.0f, 1.0f, 0.01f }, 0.5f),
    continuous (P::out, "Tube_Out", " Tube Out", { -20.0f, 20.0f, 0.01f }, 0.0f),
    choice (P::model, "Tube_Model", " Tube Model", "Standard|Dynamic|Triode|Class AB", 0),
} };
static_assert (keysInOrder (parameterTable));

// The DC blocker's pole at 48 kHz; other rates take the pole with the same corner (about
// 38 Hz), or at 192 kHz it would sit at 153 Hz and thin out a bass note.
constexpr double dcPoleAt48k = 0.995;
constexpr float toneSplitHz = 1500.0f;

float positiveHalf (float a) noexcept
{
    // Only the positive polarity conducts: any input at or below zero gives zero.
    return a > 0.0f ? std::tanh (a) : 0.0f;
}
} // namespace

void Tube::addParameters (ParameterList& list, const juce::String& prefix)
{
    brisquell::addParameters (list, parameterTable, prefix, 1);
}

void Tube::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    // The per-channel filter states are fixed arrays of maxChannels, so process accepts up to that
    // many channels.
    numStates = maxChannels;
    reset();

    const auto sr = (float) sampleRate;
    // This is a one-pole low-pass at the tone split. At 48 kHz it gives exp(-2π·1500/48000), about
    // 0.82.
    toneCoefficient = std::exp (-juce::MathConstants<float>::twoPi * toneSplitHz / sr);
    // The sag falls with a 10 ms time constant and recovers with a 200 ms one.
    sagAttackCoefficient = std::exp (-1.0f / (0.01f * sr));
    sagReleaseCoefficient = std::exp (-1.0f / (0.2f * sr));
    // At 96 kHz the pole becomes 0.995^0.5, about 0.9975, which keeps the corner near where it is
    // at 48 kHz.
    dcPole = sampleRate > 0.0 ? (float) std::pow (dcPoleAt48k, 48000.0 / sampleRate) : (float) dcPoleAt48k;
}

void Tube::reset() noexcept
{
    headroom = 1.0f;
    dcInput.fill (0.0f);
    dcOutput.fill (0.0f);
    emphasisState.fill (0.0f);
    deEmphasisState.fill (0.0f);
}

void Tube::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    brisquell::bindParameters (parameters, parameterTable, tree, prefix);
}

void Tube::checkParameters()
{
    float value = 0.0f;
    if (parameters[P::on].changed (value))
        enabled = value > 0.5f;
    if (parameters[P::drive].changed (value))
        drive = brisquell::decibelsToGain (value, brisquell::effectFloorDb);
    if (parameters[P::bias].changed (value))
        bias = value;
    if (parameters[P::tone].changed (value))
    {
        tone = juce::jlimit (-1.0f, 1.0f, value);
        // Tone +1 multiplies the highs by 4 before the curve and tone -1 by 0.25; de-emphasis
        // divides by the same factor.
        toneGain = std::pow (4.0f, tone);
    }
    if (parameters[P::sag].changed (value))
        sag = juce::jlimit (0.0f, 1.0f, value);
    if (parameters[P::out].changed (value))
        output = brisquell::decibelsToGain (value, brisquell::effectFloorDb);
    if (parameters[P::model].changed (value))
        model = (int) value;
}

float Tube::curve (int curveModel, float s, float curveBias, float v) noexcept
{
    switch (curveModel)
    {
        // The output levels off at ±v, so a sagging headroom lowers the ceiling.
        case dynamic: return v * std::tanh ((s + curveBias) / v);
        case triode:
        {
            // Asymmetric: the positive side saturates at v/2, the negative side at -v/1.2.
            const auto u = (s + curveBias) / v;
            return u >= 0.0f ? v * (1.0f - std::exp (-2.0f * u)) * 0.5f : v * (std::exp (1.2f * u) - 1.0f) / 1.2f;
        }
        case classAB:
        {
            // Push-pull: each half conducts one polarity, the bias sets their overlap.
            const auto u = s / v;
            // With bias 0 each half is zero at u = 0, so there is a crossover gap; a positive bias
            // makes the halves overlap around zero.
            return v * (positiveHalf (u + curveBias) - positiveHalf (curveBias - u));
        }
        default: // standard
            // The standard curve ignores v, which is why process pins headroom at 1 for this
            // model.
            return std::tanh (s + curveBias);
    }
}

void Tube::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    if (! enabled || numChannels > numStates)
        return;

    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto isDynamic = sag > 0.0f && model != standard;
    const auto tc = toneCoefficient;

    for (int n = 0; n < numSamples; ++n)
    {
        if (isDynamic)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                peak = std::max (peak, std::abs (channels[ch][n]));

            const auto p = peak * drive;
            // With sag 0.5 and a driven peak of 1, the target is 1 - 0.5·0.5 = 0.75. A louder peak
            // pushes it toward 1 - sag.
            const auto target = 1.0f - sag * p / (1.0f + p);
            // A headroom above the target means the level is rising, so the faster 10 ms
            // coefficient applies.
            const auto k = headroom > target ? sagAttackCoefficient : sagReleaseCoefficient;
            // The 0.1 floor also keeps the division by v in curve away from zero when sag is 1.
            headroom = juce::jlimit (0.1f, 1.0f, headroom * k + target * (1.0f - k));
        }
        else
        {
            headroom = 1.0f;
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = channels[ch][n];
            auto& lp = emphasisState[(size_t) ch];
            lp = (1.0f - tc) * x + tc * lp;
            // The low band passes unchanged while the highs (x - lp) are scaled by toneGain, and
            // the sum is driven.
            const auto s = (lp + (x - lp) * toneGain) * drive;

            const auto y = curve (model, s, bias, headroom);

            auto& lp2 = deEmphasisState[(size_t) ch];
            lp2 = (1.0f - tc) * y + tc * lp2;
            // The same split at the output divides the highs by toneGain, undoing the emphasis on
            // the clean part of the signal.
            const auto o = lp2 + (y - lp2) / toneGain;

            // This is the DC blocker: d = o - previous input + pole · previous output.
            const auto d = o - dcInput[(size_t) ch] + dcPole * dcOutput[(size_t) ch];
            dcInput[(size_t) ch] = o;
            dcOutput[(size_t) ch] = d;
            channels[ch][n] = d * output;
        }
    }
}
