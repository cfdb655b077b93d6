/*
 * Sets up the octave divider's coefficients and runs its per-channel signal path. checkParameters
 * maps the level parameters to gains and recomputes the filter, tone and hold-off values only when
 * detect or tone changed. prepare makes one ChannelState per channel and must come before process.
 * In process, each sample updates an input envelope and passes through two biquad sections in
 * transposed direct form II. The filtered signal's own envelope sets the Schmitt threshold, and
 * each rising crossing outside hold-off toggles the first flip-flop, whose change to true toggles
 * the second. Each flip-flop's sign times the input envelope is smoothed by a one-pole tone filter
 * and mixed with the dry signal.
 */
#include "effects/Oct.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <cmath>

namespace
{
using P = Oct::Params;
using namespace brisquell;

constexpr std::array<ParameterSpec, P::count> parameterTable { {
    toggle (P::on, "Oct_On", " Oct On", true),
    continuous (P::dry, "Oct_Dry", " Oct Dry", { -60.0f, 12.0f, 0.01f, 1.0f }, 0.0f),
    continuous (P::octave1, "Oct_Oct1", " Oct Oct1", { -60.0f, 12.0f, 0.01f, 1.0f }, -6.0f),
    continuous (P::octave2, "Oct_Oct2", " Oct Oct2", { -60.0f, 12.0f, 0.01f, 1.0f }, -60.0f),
    continuous (P::detect, "Oct_Detect", " Oct Detect", { 60.0f, 1500.0f, 1.0f, 0.5f }, 400.0f),
    continuous (P::tone, "Oct_Tone", " Oct Tone", { 300.0f, 10000.0f, 1.0f, 0.5f }, 2000.0f),
} };
static_assert (keysInOrder (parameterTable));
} // namespace

Oct::Oct()
{
    // Coefficients are valid at the default rate even if process runs before prepare.
    updateCoefficients();
}

void Oct::addParameters (ParameterList& list, const juce::String& prefix)
{
    brisquell::addParameters (list, parameterTable, prefix, 1);
}

void Oct::prepare (double newSampleRate, int numChannels, int)
{
    sampleRate = newSampleRate;
    // At least one state, even for a zero-channel prepare.
    channelStates.assign ((size_t) std::max (numChannels, 1), ChannelState {});
    reset();
    updateCoefficients();
}

void Oct::reset() noexcept
{
    std::fill (channelStates.begin(), channelStates.end(), ChannelState {});
}

void Oct::updateCoefficients()
{
    using juce::MathConstants;
    const auto sr = (float) sampleRate;
    // Frequencies are held between 1 Hz and 0.45 of the rate (19845 Hz at 44.1 kHz), which keeps
    // the filters away from Nyquist.
    const auto nyquistLimit = 0.45f * sr;
    const auto limited = [nyquistLimit] (float f) { return f < 1.0f ? 1.0f : std::min (f, nyquistLimit); };

    const auto w = MathConstants<float>::twoPi * limited (detectFrequency) / sr;
    const auto cw = std::cos (w);
    const auto sw = std::sin (w);
    // Two cookbook low-passes with the Butterworth Qs 0.5411961 and 1.306563 make a fourth-order Butterworth.
    const auto lowPass = [cw] (float alpha) {
        const auto a0 = 1.0f + alpha;
        Section s;
        s.b0 = (1.0f - cw) * 0.5f / a0;
        s.b1 = (1.0f - cw) / a0;
        s.b2 = s.b0;
        s.a1 = -2.0f * cw / a0;
        s.a2 = (1.0f - alpha) / a0;
        return s;
    };
    // The cookbook alpha is sin(w) / (2 Q), so the divisors are twice each Butterworth Q.
    first = lowPass (sw / 1.0823922f);
    second = lowPass (sw / 2.613126f);

    // One-pole smoothing coefficient 1 - exp(-2 pi f / sr): at 2000 Hz and 44.1 kHz, 1 -
    // exp(-0.285) ≈ 0.248.
    toneCoefficient = 1.0f - std::exp (-MathConstants<float>::twoPi * limited (toneFrequency) / sr);
    // Both envelopes rise with a 500 Hz one-pole (time constant about 0.32 ms) and fall with an
    // 8.33 Hz one (about 19 ms).
    envelopeAttack = 1.0f - std::exp (-MathConstants<float>::twoPi * std::min (500.0f, nyquistLimit) / sr);
    envelopeRelease = 1.0f - std::exp (-MathConstants<float>::twoPi * std::min (8.333333f, nyquistLimit) / sr);

    // 0.7 of the half period of the detect frequency: a crossing sooner than that is ringing.
    holdOff = detectFrequency > 1.0f ? (int) (0.7f * sr / (2.0f * detectFrequency)) : (int) (0.7f * sr / 2.0f);
}

void Oct::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    brisquell::bindParameters (parameters, parameterTable, tree, prefix);
}

void Oct::checkParameters()
{
    float value = 0.0f;
    if (parameters[P::on].changed (value))
        enabled = value > 0.5f;
    // The divider treats its lowest level setting (-60 dB) as silence.
    if (parameters[P::dry].changed (value))
        dryLevel = brisquell::decibelsToGain (value);
    if (parameters[P::octave1].changed (value))
        octave1Level = brisquell::decibelsToGain (value);
    if (parameters[P::octave2].changed (value))
        octave2Level = brisquell::decibelsToGain (value);

    // Detect and tone changing together recompute the coefficients once.
    bool dirty = false;
    if (parameters[P::detect].changed (value))
    {
        detectFrequency = value;
        dirty = true;
    }
    if (parameters[P::tone].changed (value))
    {
        toneFrequency = value;
        dirty = true;
    }
    if (dirty)
        updateCoefficients();
}

void Oct::process (juce::AudioBuffer<float>& buffer)
{
    if (! enabled)
        return;

    const auto numChannels = buffer.getNumChannels();
    // Only a buffer wider than the prepared one grows the state; the engine always passes two.
    if ((size_t) numChannels > channelStates.size())
        channelStates.resize ((size_t) numChannels);

    const auto numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        auto& st = channelStates[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto ax = std::abs (x);
            // Peak follower: a fast rise toward |x| and a slow fall.
            st.inputEnvelope += (ax - st.inputEnvelope) * (st.inputEnvelope < ax ? envelopeAttack : envelopeRelease);

            // Transposed direct form II: the output uses only the two state words, which are then
            // updated for the next sample; the second section filters the first section's output.
            const auto y1 = first.b0 * x + st.z1a;
            st.z1a = first.b1 * x - first.a1 * y1 + st.z2a;
            st.z2a = first.b2 * x - first.a2 * y1;
            const auto o = second.b0 * y1 + st.z1b;
            st.z1b = second.b1 * y1 - second.a1 * o + st.z2b;
            st.z2b = second.b2 * y1 - second.a2 * o;

            const auto ao = std::abs (o);
            st.detectorEnvelope += (ao - st.detectorEnvelope) * (st.detectorEnvelope < ao ? envelopeAttack : envelopeRelease);

            if (st.holdOffCounter > 0)
                --st.holdOffCounter;

            // The hysteresis is 20% of the fundamental's recent level, so the trigger scales with
            // the signal. The floor keeps a nonzero band when that level is zero.
            const auto h = std::max (0.2f * st.detectorEnvelope, 1.0e-6f);
            // Below the gate the trigger and flip-flops hold their state; the squares keep
            // sounding at the decaying input envelope.
            if (st.inputEnvelope >= gate)
            {
                if (st.schmitt)
                {
                    if (o < -h)
                        st.schmitt = false;
                }
                else if (o > h)
                {
                    st.schmitt = true;
                    // Hold-off blocks only the toggle. The trigger still re-arms, so a ringing
                    // crossing cannot toggle it later.
                    if (st.holdOffCounter <= 0)
                    {
                        // One toggle per rising crossing halves the frequency; flipFlop2 toggles
                        // on every second change, which divides by four.
                        st.flipFlop1 = ! st.flipFlop1;
                        st.holdOffCounter = holdOff;
                        if (st.flipFlop1)
                            st.flipFlop2 = ! st.flipFlop2;
                    }
                }
            }

            // Each square's amplitude follows the input envelope, so the sub-octaves track the
            // playing dynamics.
            const auto s1 = st.flipFlop1 ? st.inputEnvelope : -st.inputEnvelope;
            const auto s2 = st.flipFlop2 ? st.inputEnvelope : -st.inputEnvelope;
            st.tone1 += toneCoefficient * (s1 - st.tone1);
            st.tone2 += toneCoefficient * (s2 - st.tone2);

            samples[i] = dryLevel * x + octave1Level * st.tone1 + octave2Level * st.tone2;
        }
    }
}
