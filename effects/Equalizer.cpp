#include "effects/Equalizer.h"

#include "core/EngineMath.h"

#include <cmath>

namespace
{

Equalizer::Coefficients bandCoefficients (int type, double frequency, double q, double gainDb, double sampleRate)
{
    using juce::MathConstants;
    // A cookbook biquad at or above half the rate turns unstable; the band stays below it.
    const auto f = std::min (0.49 * sampleRate, frequency);
    const auto w0 = 2.0 * MathConstants<double>::pi * f / sampleRate;
    const auto cw = std::cos (w0);
    const auto sw = std::sin (w0);
    const auto qAlpha = sw / (2.0 * std::max (q, 0.01));
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto shelfAlpha = sw / 2.0 * std::sqrt (2.0);
    const auto rootA = std::sqrt (A);

    double b0, b1, b2, a0, a1, a2;
    switch (type)
    {
        case Equalizer::lowPass:
            b0 = (1.0 - cw) / 2.0; b1 = 1.0 - cw; b2 = (1.0 - cw) / 2.0;
            a0 = 1.0 + qAlpha; a1 = -2.0 * cw; a2 = 1.0 - qAlpha;
            break;
        case Equalizer::highPass:
            b0 = (1.0 + cw) / 2.0; b1 = -(1.0 + cw); b2 = (1.0 + cw) / 2.0;
            a0 = 1.0 + qAlpha; a1 = -2.0 * cw; a2 = 1.0 - qAlpha;
            break;
        case Equalizer::peak:
            b0 = 1.0 + qAlpha * A; b1 = -2.0 * cw; b2 = 1.0 - qAlpha * A;
            a0 = 1.0 + qAlpha / A; a1 = -2.0 * cw; a2 = 1.0 - qAlpha / A;
            break;
        case Equalizer::lowShelf:
            b0 = A * ((A + 1.0) - (A - 1.0) * cw + 2.0 * rootA * shelfAlpha);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
            b2 = A * ((A + 1.0) - (A - 1.0) * cw - 2.0 * rootA * shelfAlpha);
            a0 = (A + 1.0) + (A - 1.0) * cw + 2.0 * rootA * shelfAlpha;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
            a2 = (A + 1.0) + (A - 1.0) * cw - 2.0 * rootA * shelfAlpha;
            break;
        default: // high shelf
            b0 = A * ((A + 1.0) + (A - 1.0) * cw + 2.0 * rootA * shelfAlpha);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
            b2 = A * ((A + 1.0) + (A - 1.0) * cw - 2.0 * rootA * shelfAlpha);
            a0 = (A + 1.0) - (A - 1.0) * cw + 2.0 * rootA * shelfAlpha;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
            a2 = (A + 1.0) - (A - 1.0) * cw - 2.0 * rootA * shelfAlpha;
            break;
    }

    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}
} // namespace

const Equalizer::BandConfig& Equalizer::getBandConfig (int band)
{
    static const std::array<BandConfig, numBands> table { {
        { "LS", 20.0f, 20000.0f, 100.0f, lowShelf },
        { "B1", 20.0f, 20000.0f, 500.0f, peak },
        { "B2", 20.0f, 20000.0f, 2000.0f, peak },
        { "B3", 20.0f, 20000.0f, 3500.0f, peak },
        { "HS", 20.0f, 20000.0f, 5000.0f, highShelf },
    } };
    return table[(size_t) juce::jlimit (0, numBands - 1, band)];
}

Equalizer::Equalizer()
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& config = getBandConfig (b);
        bands[(size_t) b] = { config.defaultType, config.defaultFrequency, 1.0f, 0.0f };
    }
}

void Equalizer::addParameters (ParameterList& parameters, const juce::String& prefix)
{
    const auto id = [&prefix] (const juce::String& suffix) { return juce::ParameterID { prefix + suffix, 1 }; };
    const auto gainRange = juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f);

    parameters.push_back (std::make_unique<juce::AudioParameterBool> (id ("_EQ_On"), prefix + " EQ On", false));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_EQ_PostGain"), prefix + " EQ Post Gain", gainRange, 0.0f));

    const juce::StringArray types { "Low Pass", "High Pass", "Peak", "Low Shelf", "High Shelf" };
    for (int b = 0; b < numBands; ++b)
    {
        const auto& config = getBandConfig (b);
        const auto suffix = juce::String ("_EQ_") + config.name;
        const auto name = prefix + " EQ " + config.name;
        parameters.push_back (std::make_unique<juce::AudioParameterChoice> (id (suffix + "_Type"), name + " Type", types, config.defaultType));
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id (suffix + "_Freq"), name + " Freq",
                                                                           juce::NormalisableRange<float> (config.minFrequency, config.maxFrequency, 0.01f),
                                                                           config.defaultFrequency));
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id (suffix + "_Q"), name + " Q",
                                                                           juce::NormalisableRange<float> (0.1f, 10.0f, 0.01f), 1.0f));
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id (suffix + "_Gain"), name + " Gain", gainRange, 0.0f));
    }
}

void Equalizer::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    channelStates.resize (maxChannels);
    for (auto& channel : channelStates)
        channel.fill ({});
    updateCoefficients();
}

void Equalizer::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    onParameter.bind (tree, prefix + "_EQ_On");
    postGainParameter.bind (tree, prefix + "_EQ_PostGain");
    for (int b = 0; b < numBands; ++b)
    {
        const auto suffix = prefix + "_EQ_" + getBandConfig (b).name;
        auto& p = bandParameters[(size_t) b];
        p.type.bind (tree, suffix + "_Type");
        p.frequency.bind (tree, suffix + "_Freq");
        p.q.bind (tree, suffix + "_Q");
        p.gain.bind (tree, suffix + "_Gain");
    }
}

void Equalizer::checkParameters()
{
    float value = 0.0f;
    if (onParameter.changed (value))
        enabled = value > 0.5f;
    if (postGainParameter.changed (value))
        postGain = brisquell::decibelsToGain (value, brisquell::effectFloorDb);

    bool dirty = false;
    for (int b = 0; b < numBands; ++b)
    {
        auto& p = bandParameters[(size_t) b];
        auto& band = bands[(size_t) b];
        if (p.type.changed (value))
        {
            band.type = (int) value;
            dirty = true;
        }
        if (p.frequency.changed (value))
        {
            band.frequency = value;
            dirty = true;
        }
        if (p.q.changed (value))
        {
            band.q = value;
            dirty = true;
        }
        if (p.gain.changed (value))
        {
            band.gainDb = value;
            dirty = true;
        }
    }

    if (dirty)
        updateCoefficients();
}

void Equalizer::updateCoefficients()
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[(size_t) b];
        if (band.type < lowPass || band.type > highShelf)
            continue;
        coefficients[(size_t) b] = bandCoefficients (band.type, band.frequency, band.q, band.gainDb, sampleRate);
    }
}

void Equalizer::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    if (! enabled || numChannels == 0 || numChannels > (int) channelStates.size())
        return;

    const auto numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        auto& state = channelStates[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            auto x = samples[i];
            for (int b = 0; b < numBands; ++b)
            {
                const auto& c = coefficients[(size_t) b];
                auto& s = state[(size_t) b];
                const auto y = c.b0 * x + s.z1;
                s.z1 = c.b1 * x - c.a1 * y + s.z2;
                s.z2 = c.b2 * x - c.a2 * y;
                x = y;
            }
            samples[i] = x * postGain;
        }
    }
}
