#include "effects/Oct.h"

#include "core/EngineMath.h"

#include <cmath>

Oct::Oct()
{
    updateCoefficients();
}

void Oct::addParameters (ParameterList& parameters, const juce::String& prefix)
{
    const auto id = [&prefix] (const char* suffix) { return juce::ParameterID { prefix + suffix, 1 }; };
    const auto level = [] { return juce::NormalisableRange<float> (-60.0f, 12.0f, 0.01f, 1.0f); };
    const auto frequency = [] (float lo, float hi) { return juce::NormalisableRange<float> (lo, hi, 1.0f, 0.5f); };

    parameters.push_back (std::make_unique<juce::AudioParameterBool> (id ("_Oct_On"), prefix + " Oct On", true));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Oct_Dry"), prefix + " Oct Dry", level(), 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Oct_Oct1"), prefix + " Oct Oct1", level(), -6.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Oct_Oct2"), prefix + " Oct Oct2", level(), -60.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Oct_Detect"), prefix + " Oct Detect", frequency (60.0f, 1500.0f), 400.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Oct_Tone"), prefix + " Oct Tone", frequency (300.0f, 10000.0f), 2000.0f));
}

void Oct::prepare (double newSampleRate, int numChannels, int)
{
    sampleRate = newSampleRate;
    channelStates.assign ((size_t) std::max (numChannels, 1), ChannelState {});
    updateCoefficients();
}

void Oct::updateCoefficients()
{
    using juce::MathConstants;
    const auto sr = (float) sampleRate;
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
    first = lowPass (sw / 1.0823922f);
    second = lowPass (sw / 2.613126f);

    toneCoefficient = 1.0f - std::exp (-MathConstants<float>::twoPi * limited (toneFrequency) / sr);
    envelopeAttack = 1.0f - std::exp (-MathConstants<float>::twoPi * std::min (500.0f, nyquistLimit) / sr);
    envelopeRelease = 1.0f - std::exp (-MathConstants<float>::twoPi * std::min (8.333333f, nyquistLimit) / sr);

    // 0.7 of the half period of the detect frequency: a crossing sooner than that is ringing.
    holdOff = detectFrequency > 1.0f ? (int) (0.7f * sr / (2.0f * detectFrequency)) : (int) (0.7f * sr / 2.0f);
}

void Oct::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    onParameter.bind (tree, prefix + "_Oct_On");
    dryParameter.bind (tree, prefix + "_Oct_Dry");
    octave1Parameter.bind (tree, prefix + "_Oct_Oct1");
    octave2Parameter.bind (tree, prefix + "_Oct_Oct2");
    detectParameter.bind (tree, prefix + "_Oct_Detect");
    toneParameter.bind (tree, prefix + "_Oct_Tone");
}

void Oct::checkParameters()
{
    float value = 0.0f;
    if (onParameter.changed (value))
        enabled = value > 0.5f;
    // The divider treats its lowest level setting (-60 dB) as silence.
    if (dryParameter.changed (value))
        dryLevel = brisquell::decibelsToGain (value);
    if (octave1Parameter.changed (value))
        octave1Level = brisquell::decibelsToGain (value);
    if (octave2Parameter.changed (value))
        octave2Level = brisquell::decibelsToGain (value);

    bool dirty = false;
    if (detectParameter.changed (value))
    {
        detectFrequency = value;
        dirty = true;
    }
    if (toneParameter.changed (value))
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
            st.inputEnvelope += (ax - st.inputEnvelope) * (st.inputEnvelope < ax ? envelopeAttack : envelopeRelease);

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

            const auto h = std::max (0.2f * st.detectorEnvelope, 1.0e-6f);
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
                    if (st.holdOffCounter <= 0)
                    {
                        st.flipFlop1 = ! st.flipFlop1;
                        st.holdOffCounter = holdOff;
                        if (st.flipFlop1)
                            st.flipFlop2 = ! st.flipFlop2;
                    }
                }
            }

            const auto s1 = st.flipFlop1 ? st.inputEnvelope : -st.inputEnvelope;
            const auto s2 = st.flipFlop2 ? st.inputEnvelope : -st.inputEnvelope;
            st.tone1 += toneCoefficient * (s1 - st.tone1);
            st.tone2 += toneCoefficient * (s2 - st.tone2);

            samples[i] = dryLevel * x + octave1Level * st.tone1 + octave2Level * st.tone2;
        }
    }
}
