/*
 * Implements a five-band equaliser. checkParameters copies changed tree values into each band's
 * type, frequency, Q and gain, and recomputes float biquad coefficients only when something
 * changed. process runs every sample through the bands in series, then applies the post gain. All
 * channels share the coefficients, while each channel keeps its own two-value filter state per
 * band. prepare must run before process: it sizes the channel states and computes coefficients for
 * the rate, and until then a non-empty buffer is left untouched.
 */
#include "effects/Equalizer.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

#include <cmath>

namespace
{
using P = Equalizer::Params;
using B = Equalizer::BandParams;
using namespace brisquell;

// keysInOrder checks that these entries follow the Params enum, so parameters[P::x] finds the
// right one.
constexpr std::array<ParameterSpec, P::count> parameterTable { {
    toggle (P::on, "EQ_On", " EQ On", false),
    continuous (P::postGain, "EQ_PostGain", " EQ Post Gain", { -24.0f, 24.0f, 0.01f }, 0.0f),
} };
static_assert (keysInOrder (parameterTable));

// Made per band from its config, so each band gets its own frequency range, default frequency and
// default type.
constexpr std::array<ParameterSpec, B::count> bandTable (const Equalizer::BandConfig& config)
{
    return { {
        choice (B::type, "Type", " Type", "Low Pass|High Pass|Peak|Low Shelf|High Shelf", config.defaultType),
        continuous (B::frequency, "Freq", " Freq", { config.minFrequency, config.maxFrequency, 0.01f }, config.defaultFrequency),
        continuous (B::q, "Q", " Q", { 0.1f, 10.0f, 0.01f }, 1.0f),
        continuous (B::gain, "Gain", " Gain", { -24.0f, 24.0f, 0.01f }, 0.0f),
    } };
}
static_assert (keysInOrder (bandTable ({ "", 20.0f, 20000.0f, 100.0f, 0 })));

// A band's parameters sit under "<prefix>_EQ_<band>", shown as "<prefix> EQ <band>".
juce::String bandPrefix (const juce::String& prefix, const Equalizer::BandConfig& config)
{
    return makeId (prefix, juce::String ("EQ_") + config.name);
}

// Example: at 32000 Hz the frequency limit is 0.49 * 32000 = 15680 Hz, so a band set to 20000 Hz
// plays at 15680; at 48000 Hz the limit is 23520 and no frequency in range is clipped.
Equalizer::Coefficients bandCoefficients (int type, double frequency, double q, double gainDb, double sampleRate)
{
    // A cookbook biquad at or above half the rate turns unstable; the band stays below it.
    const auto f = std::min (0.49 * sampleRate, frequency);
    // Any type past the table plays as the high shelf.
    const auto t = type >= Equalizer::lowPass && type <= Equalizer::lowShelf ? type : (int) Equalizer::highShelf;
    // Q is floored at 0.01 because cookbook divides by 2q; the double results are narrowed to
    // float for the audio loop.
    const auto c = Equalizer::cookbook (t, f, std::max (q, 0.01), gainDb, sampleRate);
    return { (float) c.b0, (float) c.b1, (float) c.b2, (float) c.a1, (float) c.a2 };
}
} // namespace

// Computes the coefficients from w0 = 2π f / rate, then divides them all by a0, so the filter loop
// needs no division.
Equalizer::Biquad Equalizer::cookbook (int type, double frequency, double q, double gainDb, double sampleRate)
{
    const auto w0 = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    const auto cw = std::cos (w0);
    const auto sw = std::sin (w0);
    const auto qAlpha = sw / (2.0 * q);
    // A is the amplitude of half the gain in dB: +6 dB gives about 1.41, and 0 dB gives 1, which
    // makes the peak's numerator and denominator equal so the band passes unchanged.
    const auto A = std::pow (10.0, gainDb / 40.0);
    // The shelves use this fixed alpha and so ignore the band's Q.
    const auto shelfAlpha = sw / 2.0 * std::sqrt (2.0);
    const auto rootA = std::sqrt (A);

    double b0, b1, b2, a0, a1, a2;
    switch (type)
    {
        case Equalizer::lowPass:
            b0 = (1.0 - cw) / 2.0;
            b1 = 1.0 - cw;
            b2 = (1.0 - cw) / 2.0;
            a0 = 1.0 + qAlpha;
            a1 = -2.0 * cw;
            a2 = 1.0 - qAlpha;
            break;
        case Equalizer::highPass:
            b0 = (1.0 + cw) / 2.0;
            b1 = -(1.0 + cw);
            b2 = (1.0 + cw) / 2.0;
            a0 = 1.0 + qAlpha;
            a1 = -2.0 * cw;
            a2 = 1.0 - qAlpha;
            break;
        case Equalizer::peak:
            b0 = 1.0 + qAlpha * A;
            b1 = -2.0 * cw;
            b2 = 1.0 - qAlpha * A;
            a0 = 1.0 + qAlpha / A;
            a1 = -2.0 * cw;
            a2 = 1.0 - qAlpha / A;
            break;
        case Equalizer::lowShelf:
            b0 = A * ((A + 1.0) - (A - 1.0) * cw + 2.0 * rootA * shelfAlpha);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
            b2 = A * ((A + 1.0) - (A - 1.0) * cw - 2.0 * rootA * shelfAlpha);
            a0 = (A + 1.0) + (A - 1.0) * cw + 2.0 * rootA * shelfAlpha;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
            a2 = (A + 1.0) + (A - 1.0) * cw - 2.0 * rootA * shelfAlpha;
            break;
        case Equalizer::highShelf:
            b0 = A * ((A + 1.0) + (A - 1.0) * cw + 2.0 * rootA * shelfAlpha);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
            b2 = A * ((A + 1.0) + (A - 1.0) * cw - 2.0 * rootA * shelfAlpha);
            a0 = (A + 1.0) - (A - 1.0) * cw + 2.0 * rootA * shelfAlpha;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
            a2 = (A + 1.0) - (A - 1.0) * cw - 2.0 * rootA * shelfAlpha;
            break;
        default: return {};
    }

    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

const Equalizer::BandConfig& Equalizer::getBandConfig (int band)
{
    static const std::array<BandConfig, numBands> table { {
        { "LS", 20.0f, 20000.0f, 100.0f, lowShelf },
        { "B1", 20.0f, 20000.0f, 500.0f, peak },
        { "B2", 20.0f, 20000.0f, 2000.0f, peak },
        { "B3", 20.0f, 20000.0f, 3500.0f, peak },
        { "HS", 20.0f, 20000.0f, 5000.0f, highShelf },
    } };
    // Out-of-range band numbers are clamped: band 7 gets HS, band -1 gets LS.
    return table[(size_t) juce::jlimit (0, numBands - 1, band)];
}

Equalizer::Equalizer()
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& config = getBandConfig (b);
        // Q 1 and gain 0 match the band table's defaults, so the stored bands agree with the tree
        // before any change arrives.
        bands[(size_t) b] = { config.defaultType, config.defaultFrequency, 1.0f, 0.0f };
    }
}

void Equalizer::addParameters (ParameterList& list, const juce::String& prefix)
{
    brisquell::addParameters (list, parameterTable, prefix, 1);
    for (int b = 0; b < numBands; ++b)
    {
        const auto& config = getBandConfig (b);
        brisquell::addParameters (list, bandTable (config), bandPrefix (prefix, config), prefix + " EQ " + config.name, 1);
    }
}

void Equalizer::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    // Always sized for maxChannels, whatever the host's channel count, so a later block with up to
    // four channels needs no allocation.
    channelStates.resize (maxChannels);
    reset();
    // Coefficients depend on the rate, so a new rate recomputes every band.
    updateCoefficients();
}

void Equalizer::reset() noexcept
{
    for (auto& channel : channelStates)
        channel.fill ({});
}

void Equalizer::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    brisquell::bindParameters (parameters, parameterTable, tree, prefix);
    for (int b = 0; b < numBands; ++b)
    {
        const auto& config = getBandConfig (b);
        // Binds each band's four watched parameters to the ids addParameters created, so both must
        // build them with bandPrefix and the same config.
        brisquell::bindParameters (bandParameters[(size_t) b], bandTable (config), tree, bandPrefix (prefix, config));
    }
}

void Equalizer::checkParameters()
{
    float value = 0.0f;
    if (parameters[P::on].changed (value))
        enabled = value > 0.5f;
    if (parameters[P::postGain].changed (value))
        postGain = brisquell::decibelsToGain (value, brisquell::effectFloorDb);

    // Collects changes across all bands so the coefficients are recomputed at most once per call.
    bool dirty = false;
    for (int b = 0; b < numBands; ++b)
    {
        auto& p = bandParameters[(size_t) b];
        auto& band = bands[(size_t) b];
        if (p[B::type].changed (value))
        {
            // The choice index becomes the FilterType directly: 0 is low pass through 4, high
            // shelf.
            band.type = (int) value;
            dirty = true;
        }
        if (p[B::frequency].changed (value))
        {
            band.frequency = value;
            dirty = true;
        }
        if (p[B::q].changed (value))
        {
            band.q = value;
            dirty = true;
        }
        if (p[B::gain].changed (value))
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
        // A band whose type is out of range keeps its previous coefficients.
        if (band.type < lowPass || band.type > highShelf)
            continue;
        coefficients[(size_t) b] = bandCoefficients (band.type, band.frequency, band.q, band.gainDb, sampleRate);
    }
}

void Equalizer::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    // A block with more channels than were prepared passes through with neither EQ nor post gain,
    // as does any block while the EQ is off.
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
                // Transposed direct form II: z1 and z2 carry the band's state to the next sample,
                // and each band's output feeds the next band.
                const auto y = c.b0 * x + s.z1;
                s.z1 = c.b1 * x - c.a1 * y + s.z2;
                s.z2 = c.b2 * x - c.a2 * y;
                x = y;
            }
            samples[i] = x * postGain;
        }
    }
}
