/*
 * Shapes the attack and sustain of a signal with one gain that all channels share. The parameter
 * table is registered by addParameters and bound by assignParameters. checkParameters then copies
 * changed values into cached gains and amounts, and rebuilds the follower coefficients when the
 * character changes. process applies the pre gain and runs four one-pole followers on the loudest
 * channel. It turns two follower differences into a dB shape and multiplies every channel by that
 * shape and the output gain. prepare sets the sample rate the coefficients depend on; until it
 * runs, the constructor's coefficients assume 44.1 kHz.
 */
#include "effects/Transient.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <cmath>

namespace
{
using P = Transient::Params;
using namespace brisquell;

constexpr std::array<ParameterSpec, P::count> parameterTable { {
    toggle (P::on, "Trans_On", " Trans On", false),
    continuous (P::preGain, "Trans_PreGain", " Trans Pre Gain", { -24.0f, 24.0f, 0.01f }, 0.0f),
    continuous (P::attack, "Trans_Attack", " Trans Attack", { -100.0f, 100.0f, 0.01f }, 0.0f),
    continuous (P::sustain, "Trans_Sustain", " Trans Sustain", { -100.0f, 100.0f, 0.01f }, 0.0f),
    continuous (P::gain, "Trans_Gain", " Trans Gain", { -24.0f, 24.0f, 0.01f }, 0.0f),
    choice (P::character, "Trans_Character", " Trans Character", "Soft|Standard|Hard", 1),
} };
static_assert (keysInOrder (parameterTable));

// This bound clamps each dB term and their weighted sum, so the shaping on its own never moves the
// level more than 18 dB either way.
constexpr float maxShapeDb = 18.0f;

// Time constants in ms of the three characters. Follower 1 attacks with p0 and releases
// with p2, follower 2 p1/p2, follower 3 p3/p4, follower 4 p3/p5.
constexpr float kCharacters[3][6] = {
    { 1.5f, 40.0f, 400.0f, 3.0f, 120.0f, 500.0f }, // Soft
    { 0.5f, 25.0f, 250.0f, 1.0f, 60.0f, 350.0f },  // Standard
    { 0.2f, 15.0f, 150.0f, 0.5f, 30.0f, 200.0f },  // Hard
};
} // namespace

Transient::Transient()
{
    updateCoefficients();
}

void Transient::addParameters (ParameterList& list, const juce::String& prefix)
{
    brisquell::addParameters (list, parameterTable, prefix, 1);
}

void Transient::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    reset();
    updateCoefficients();
}

void Transient::reset() noexcept
{
    followers.fill (0.0f);
    currentGain.store (0.0f, std::memory_order_relaxed);
}

void Transient::updateCoefficients()
{
    const auto sr = (float) sampleRate;
    // The clamp keeps the row index valid even if character is set from outside checkParameters.
    const auto& row = kCharacters[juce::jlimit (0, 2, character)];
    // Each k[j] is a one-pole coefficient exp(-1/(T·sr)). Standard's 0.5 ms at 48 kHz gives
    // exp(-1/24), about 0.959.
    for (size_t j = 0; j < k.size(); ++j)
        k[j] = std::exp (-1.0f / (0.001f * row[j] * sr));
    outputGain = brisquell::decibelsToGain (outputGainDb, brisquell::effectFloorDb);
}

void Transient::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    brisquell::bindParameters (parameters, parameterTable, tree, prefix);
}

void Transient::checkParameters()
{
    float value = 0.0f;
    if (parameters[P::on].changed (value))
        enabled.store (value > 0.5f, std::memory_order_relaxed);
    if (parameters[P::preGain].changed (value))
        preGain = brisquell::decibelsToGain (value, brisquell::effectFloorDb);
    // The attack amount of ±100 becomes a weight of ±1 on the attack term, and the sustain amount
    // below does the same.
    if (parameters[P::attack].changed (value))
        attackAmount = value * 0.01f;
    if (parameters[P::sustain].changed (value))
        sustainAmount = value * 0.01f;
    if (parameters[P::gain].changed (value))
    {
        outputGainDb = value;
        outputGain = brisquell::decibelsToGain (outputGainDb, brisquell::effectFloorDb);
    }
    if (parameters[P::character].changed (value))
    {
        character = juce::jlimit (0, 2, (int) value);
        updateCoefficients();
    }
}

void Transient::process (juce::AudioBuffer<float>& buffer)
{
    // When off, the buffer, the followers and the readout stay as they are, so the envelopes
    // resume from their old state.
    if (! enabled.load (std::memory_order_relaxed))
        return;

    buffer.applyGain (preGain);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // Attack and release coefficient of each follower.
    const float attackK[4] = { k[0], k[1], k[3], k[3] };
    // Followers 1 and 2 share one release and differ in attack; followers 3 and 4 share one attack
    // and differ in release.
    const float releaseK[4] = { k[2], k[2], k[4], k[5] };

    float g = currentGain.load (std::memory_order_relaxed);
    for (int n = 0; n < numSamples; ++n)
    {
        // The loudest channel at each sample drives every follower, so all channels get the same
        // gain.
        float x = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            x = std::max (x, std::abs (channels[ch][n]));

        for (size_t i = 0; i < 4; ++i)
        {
            auto& f = followers[i];
            const auto c = x > f ? attackK[i] : releaseK[i];
            // Each sample moves a follower a fraction (1 - c) of the way toward x. A c near 1
            // moves it slowly.
            f = f * c + (1.0f - c) * x;
        }

        // The fast-attack follower leads the slower one only on a rising edge, so this term is
        // above 0 dB just during attacks.
        const auto attackTerm =
            juce::jlimit (0.0f, maxShapeDb, brisquell::gainToDecibels (followers[0]) - brisquell::gainToDecibels (followers[1]));
        // Follower 4 releases more slowly than follower 3, so this term grows while the level
        // decays.
        const auto sustainTerm =
            juce::jlimit (0.0f, maxShapeDb, brisquell::gainToDecibels (followers[3]) - brisquell::gainToDecibels (followers[2]));
        // At attack +100 and an attack term of 6 dB with no sustain, shape is 6 dB, and the gain
        // below becomes about 2.0 times outputGain.
        const auto shape = juce::jlimit (-maxShapeDb, maxShapeDb, attackAmount * attackTerm + sustainAmount * sustainTerm);

        g = std::pow (10.0f, shape / 20.0f) * outputGain;
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][n] *= g;
    }

    // An empty block keeps the last readout rather than storing the initial g.
    if (numSamples > 0)
        currentGain.store (g, std::memory_order_relaxed);
}
