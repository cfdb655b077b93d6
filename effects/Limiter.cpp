/*
 * Runs the limiter's parameter wiring and its per-sample gain computer. checkParameters turns
 * watched parameter changes into drive, ceiling and smoothing coefficients, and process applies
 * them. prepare must run before process, because it sizes the delay lines the look-ahead reads
 * from and clears their state. For each sample, every channel is driven, the loudest channel sets
 * one target gain, the gain moves toward that target with a 1 ms attack or the release time, and
 * the sample from lookAhead samples earlier leaves scaled by that gain and clipped to the ceiling.
 */
#include "effects/Limiter.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <cmath>

namespace
{
using P = Limiter::Params;
using namespace brisquell;

constexpr std::array<ParameterSpec, P::count> parameterTable { {
    toggle (P::on, "Lim_On", " Lim On", false),
    continuous (P::drive, "Lim_Drive", " Lim Drive", { 0.0f, 24.0f, 0.01f, 1.0f }, 0.0f),
    continuous (P::ceiling, "Lim_Ceiling", " Lim Ceiling", { -24.0f, 0.0f, 0.1f, 1.0f }, -0.3f),
    continuous (P::release, "Lim_Release", " Lim Release", { 1.0f, 500.0f, 1.0f, 0.4f }, 50.0f),
} };
static_assert (keysInOrder (parameterTable));

} // namespace

void Limiter::addParameters (ParameterList& list, const juce::String& prefix)
{
    brisquell::addParameters (list, parameterTable, prefix, 1);
}

void Limiter::prepare (double newSampleRate, int numChannels, int)
{
    sampleRate = newSampleRate;
    // 2 ms rounded to whole samples, with at least one: 96 at 48 kHz, 88 at 44.1 kHz (88.2 rounds
    // down).
    lookAhead = std::max (1, (int) std::lround (0.002 * sampleRate));
    // Keeps at least two lines, so a mono prepare still serves a stereo buffer's first two
    // channels.
    delayLines.assign ((size_t) std::max (numChannels, 2), std::vector<float> ((size_t) lookAhead, 0.0f));
    reset();
    // Must follow the new sampleRate, because both coefficients depend on it.
    updateCoefficients();
}

void Limiter::reset() noexcept
{
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    gain = 1.0f;
    currentGain.store (0.0f, std::memory_order_relaxed);
}

void Limiter::updateCoefficients()
{
    const auto sr = (float) sampleRate;
    // One-pole coefficient with a 1 ms time constant: at 44.1 kHz, exp(-1/44.1) ≈ 0.978, the same
    // as the member's default.
    attackCoefficient = std::exp (-1.0f / (0.001f * sr));
    // The time constant is releaseMs: 50 ms at 44.1 kHz gives exp(-1/2205), the member's default.
    releaseCoefficient = std::exp (-1.0f / (0.001f * releaseMs * sr));
}

void Limiter::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    brisquell::bindParameters (parameters, parameterTable, tree, prefix);
}

void Limiter::checkParameters()
{
    float value = 0.0f;
    // Toggles arrive as 0 or 1; 0.5 splits them.
    if (parameters[P::on].changed (value))
        enabled.store (value > 0.5f, std::memory_order_relaxed);
    if (parameters[P::drive].changed (value))
        drive = brisquell::decibelsToGain (value, brisquell::effectFloorDb);
    if (parameters[P::ceiling].changed (value))
        ceiling = brisquell::decibelsToGain (value, brisquell::effectFloorDb);
    if (parameters[P::release].changed (value))
    {
        releaseMs = value;
        updateCoefficients();
    }
}

void Limiter::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled.load (std::memory_order_relaxed))
        return;

    // Channels without a delay line are left as they are.
    const auto numChannels = std::min ((int) delayLines.size(), buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = channels[ch][i] * drive;
            channels[ch][i] = x;
            peak = std::max (peak, std::abs (x));
        }

        // The gain that would bring this peak to the ceiling: a ceiling of about 0.966 (-0.3 dB)
        // and a peak of 1.5 give 0.644. Peaks at or below the ceiling aim for unity, and the peak
        // > 0 test keeps the division away from zero.
        const auto target = (peak > ceiling && peak > 0.0f) ? ceiling / peak : 1.0f;
        // A falling gain uses the fast attack and a rising gain uses the release, so the limiter
        // clamps quickly and recovers slowly.
        const auto k = gain > target ? attackCoefficient : releaseCoefficient;
        gain = gain * k + target * (1.0f - k);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Reading the slot before overwriting it delays each channel by exactly lookAhead
            // samples, so the gain has already started to fall when a peak comes out.
            auto& slot = delayLines[(size_t) ch][(size_t) writeIndex];
            const auto delayed = slot;
            slot = channels[ch][i];
            // The smoothed gain can still lag a sharp peak; the clip bounds what gets through.
            channels[ch][i] = juce::jlimit (-ceiling, ceiling, delayed * gain);
        }

        if (++writeIndex >= lookAhead)
            writeIndex = 0;
    }

    // Empty blocks leave the readout as it was.
    if (numSamples > 0)
        currentGain.store (gain > 0.0f ? gain : 0.0f, std::memory_order_relaxed);
}
