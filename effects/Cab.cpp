#include "effects/Cab.h"

#include "effects/ImpulseResponseCache.h"
#include "effects/ImpulseResponseLoader.h"
#include "core/EngineMath.h"

#include <cmath>

namespace
{
struct CabinetEntry
{
    juce::String displayName, resourceName;
};

const std::vector<CabinetEntry>& builtInCabinets()
{
    static const std::vector<CabinetEntry> kIRs = []
    {
        std::vector<CabinetEntry> rows;
        for (int k = 1; k <= 19; ++k)
        {
            const auto number = juce::String (k).paddedLeft ('0', 2);
            rows.push_back ({ "Cab " + number, "Cab_" + number + "_wav" });
        }
        return rows;
    }();
    return kIRs;
}

bool changed (float raw, float last) noexcept { return raw != last || std::isnan (raw) || std::isnan (last); }
} // namespace

Cab::Cab()
{
    for (const auto& row : builtInCabinets())
    {
        irNames.add (row.displayName);
        irResources.add (row.resourceName);
    }

    const juce::ScopedLock lock (irLock);
    const auto n = irResources.size();
    if (n > 0)
    {
        if (currentIR[0] < 0)
            selectImpulse (0, 0);
        const auto r = juce::jmax (0, juce::jmin (1, n - 1));
        if (currentIR[1] < 0 && r < n)
            selectImpulse (1, r);
    }
}

void Cab::addParameters (ParameterList& parameters, const juce::String& prefix, int count)
{
    const auto rows = juce::jmax (count, 1);
    auto id = [&prefix] (const char* suffix) { return juce::ParameterID { prefix + suffix, 1 }; };

    parameters.push_back (std::make_unique<juce::AudioParameterBool> (id ("_Cab_On"), prefix + " Cab On", true));
    parameters.push_back (std::make_unique<juce::AudioParameterInt> (id ("_Cab_IRL"), prefix + " Cab IR L", 1, rows, 1));
    parameters.push_back (std::make_unique<juce::AudioParameterInt> (id ("_Cab_IRR"), prefix + " Cab IR R", 1, rows, juce::jmin (2, rows)));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Cab_Gain"), prefix + " Cab Gain",
                                                                       juce::NormalisableRange<float> (-24.0f, 24.0f, 0.01f, 1.0f), 0.0f));
}

void Cab::prepare (double newSampleRate, int, int maximumBlockSize)
{
    const juce::ScopedLock lock (irLock);
    sampleRate = newSampleRate;
    engine.reset();
    scratch.setSize (2, juce::jmax (1, maximumBlockSize));
    scratch.clear();

    // Sides decoded for another rate are decoded again (from the shared cache) for this one.
    bool reloaded = false;
    for (int side = 0; side < 2; ++side)
    {
        if (currentIR[(size_t) side] >= 0 && loadedRate[(size_t) side] != sampleRate)
        {
            const auto row = currentIR[(size_t) side];
            currentIR[(size_t) side] = -1;
            selectImpulse (side, row);
            reloaded = true;
        }
    }

    if (! reloaded)
        rebuildEngineImpulse();
}

void Cab::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    onValue = tree.getRawParameterValue (prefix + "_Cab_On");
    irLeftValue = tree.getRawParameterValue (prefix + "_Cab_IRL");
    irRightValue = tree.getRawParameterValue (prefix + "_Cab_IRR");
    gainValue = tree.getRawParameterValue (prefix + "_Cab_Gain");
}

void Cab::checkParameters()
{
    const auto n = irResources.size();

    if (onValue != nullptr)
    {
        const auto raw = onValue->load();
        if (changed (raw, lastOn))
        {
            enabled = raw > 0.5f;
            lastOn = raw;
        }
    }

    auto checkSide = [this, n] (std::atomic<float>* value, int& last, int side)
    {
        if (value == nullptr)
            return;
        const auto raw = value->load();
        if (std::isnan (raw))
            return;
        const auto v = (int) raw;
        if (v != last)
        {
            if (v - 1 >= 0 && v - 1 < n)
                selectImpulse (side, v - 1);
            last = v;
        }
    };
    checkSide (irLeftValue, lastLeft, 0);
    checkSide (irRightValue, lastRight, 1);

    if (gainValue != nullptr)
    {
        const auto raw = gainValue->load();
        if (changed (raw, lastGain))
        {
            gainDb = lastGain = raw;
            gain = brisquell::decibelsToGain (raw, -100.0f);
        }
    }
}

void Cab::selectImpulse (int side, int row)
{
    auto& target = irBuffers[(size_t) side];
    if (row == currentIR[(size_t) side])
        return;
    currentIR[(size_t) side] = row;
    loadedRate[(size_t) side] = sampleRate;

    // Every instance starts on the same two rows: the shared cache decodes each file once per rate.
    if (auto shared = ImpulseResponseCache::get (irResources[row], sampleRate, ImpulseResponseCache::Form::mono))
        target.makeCopyOf (*shared);
    else
        target.clear();

    rebuildEngineImpulse();
}

void Cab::loadIRFromReader (int side, juce::AudioFormatReader& reader)
{
    auto all = ImpulseResponseLoader::decode (reader, 0.0);
    irBuffers[(size_t) side] = ImpulseResponseLoader::toEngineRate (ImpulseResponseLoader::mixToMono (all), reader.sampleRate, sampleRate);
    loadedRate[(size_t) side] = sampleRate;
}

void Cab::rebuildEngineImpulse()
{
    const juce::ScopedLock lock (irLock);
    const auto length = juce::jmax (irBuffers[0].getNumSamples(), irBuffers[1].getNumSamples());
    impulse.sampleRate = sampleRate;

    if (length > 0)
    {
        impulse.setNumChannels (2);
        impulse.setLength (length);
        for (int side = 0; side < 2; ++side)
        {
            auto* out = impulse.getChannel (side);
            juce::FloatVectorOperations::clear (out, length);
            const auto& source = irBuffers[(size_t) side];
            if (source.getNumChannels() > 0 && source.getNumSamples() > 0 && ! source.hasBeenCleared())
                juce::FloatVectorOperations::copy (out, source.getReadPointer (0), source.getNumSamples());
        }
    }
    else
        impulse.makeSilentStereo();

    engine.setImpulse (impulse);
}

void Cab::process (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedLock lock (irLock);
    checkParameters();
    if (! enabled)
        return;

    const auto n = buffer.getNumSamples();
    // The engine has no latency: every input sample has its output at once.
    const auto c = engine.processInto (buffer, scratch);
    if (c <= 0)
        return;

    for (int ch = 0; ch < c; ++ch)
        buffer.copyFrom (ch, 0, scratch.getReadPointer (ch), n, gain);
    for (int ch = c; ch < buffer.getNumChannels(); ++ch)
        if (! buffer.hasBeenCleared())
            buffer.clear (ch, 0, n);
}
