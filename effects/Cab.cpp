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
    // Never destroyed: the load thread reads it and may still run while the program's statics go.
    static const auto& kIRs = *new std::vector<CabinetEntry> ([]
    {
        std::vector<CabinetEntry> rows;
        for (int k = 1; k <= 19; ++k)
        {
            const auto number = juce::String (k).paddedLeft ('0', 2);
            rows.push_back ({ "Cab " + number, "Cab_" + number + "_wav" });
        }
        return rows;
    }());
    return kIRs;
}

bool changed (float raw, float last) noexcept { return raw != last || std::isnan (raw) || std::isnan (last); }

// Runs on the load thread: both sides from the shared cache, padded to one length.
ConvolutionCore::Built buildCabinets (const ConvolutionCore::Settings& settings, std::array<ConvolutionCore::Decoded, 2>&)
{
    const auto& rows = builtInCabinets();
    ConvolutionCore::Built built;
    int length = 0;
    for (int side = 0; side < 2; ++side)
    {
        const auto row = settings.selection[(size_t) side];
        std::shared_ptr<const juce::AudioBuffer<float>> response;
        if (row >= 0 && row < (int) rows.size())
            response = ImpulseResponseCache::get (rows[(size_t) row].resourceName, settings.sampleRate, ImpulseResponseCache::Form::mono);
        if (response == nullptr)
            response = std::make_shared<const juce::AudioBuffer<float>> (1, 0);
        length = juce::jmax (length, response->getNumSamples());
        built.shown.push_back (std::move (response));
    }

    built.impulse.sampleRate = settings.sampleRate;
    if (length > 0)
    {
        built.impulse.setNumChannels (2);
        built.impulse.setLength (length);
        for (int side = 0; side < 2; ++side)
        {
            auto* out = built.impulse.getChannel (side);
            juce::FloatVectorOperations::clear (out, length);
            const auto& source = *built.shown[(size_t) side];
            if (source.getNumChannels() > 0 && source.getNumSamples() > 0)
                juce::FloatVectorOperations::copy (out, source.getReadPointer (0), source.getNumSamples());
        }
    }
    else
        built.impulse.makeSilentStereo();
    return built;
}
} // namespace

Cab::Cab() : core (buildCabinets)
{
    for (const auto& row : builtInCabinets())
    {
        irNames.add (row.displayName);
        irResources.add (row.resourceName);
    }

    // Rows 0 and 1, as the parameter defaults, built once the instance is used.
    const auto n = irResources.size();
    if (n > 0)
    {
        currentIR[0] = 0;
        const auto r = juce::jmax (0, juce::jmin (1, n - 1));
        if (r < n)
            currentIR[1] = r;
        core.request (currentIR, 1.0f, 0, 0.0f);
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
    sampleRate = newSampleRate;
    scratch.setSize (2, juce::jmax (1, maximumBlockSize));
    scratch.clear();
    // Sides made for another rate are built again (from the shared cache) for this one.
    core.prepare (sampleRate, maximumBlockSize);
}

void Cab::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    onValue = tree.getRawParameterValue (prefix + "_Cab_On");
    irLeftValue = tree.getRawParameterValue (prefix + "_Cab_IRL");
    irRightValue = tree.getRawParameterValue (prefix + "_Cab_IRR");
    gainValue = tree.getRawParameterValue (prefix + "_Cab_Gain");
    core.activate();
}

void Cab::checkParameters()
{
    core.activate();
    const auto n = irResources.size();
    bool selectionChanged = false;

    if (onValue != nullptr)
    {
        const auto raw = onValue->load();
        if (changed (raw, lastOn))
        {
            enabled = raw > 0.5f;
            lastOn = raw;
        }
    }

    auto checkSide = [this, n, &selectionChanged] (std::atomic<float>* value, int& last, int side)
    {
        if (value == nullptr)
            return;
        const auto raw = value->load();
        if (std::isnan (raw))
            return;
        const auto v = (int) raw;
        if (v != last)
        {
            if (v - 1 >= 0 && v - 1 < n && v - 1 != currentIR[(size_t) side])
            {
                currentIR[(size_t) side] = v - 1;
                selectionChanged = true;
            }
            last = v;
        }
    };
    checkSide (irLeftValue, lastLeft, 0);
    checkSide (irRightValue, lastRight, 1);
    if (selectionChanged)
        core.request (currentIR, 1.0f, 0, 0.0f);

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

std::shared_ptr<const juce::AudioBuffer<float>> Cab::getSideResponse (int side) const
{
    const auto shown = core.shown();
    if (juce::isPositiveAndBelow (side, (int) shown.size()) && shown[(size_t) side] != nullptr)
        return shown[(size_t) side];
    static const auto none = std::make_shared<const juce::AudioBuffer<float>> (1, 0);
    return none;
}

void Cab::finishLoading()
{
    checkParameters();
    core.finishLoading();
}

void Cab::process (juce::AudioBuffer<float>& buffer)
{
    checkParameters();
    if (! enabled)
        return;

    const auto n = buffer.getNumSamples();
    // The engine has no latency: every input sample has its output at once. Until the first
    // response is ready there is nothing to play: silence, as there is no dry path.
    const auto c = core.convolve (buffer, scratch);

    for (int ch = 0; ch < c; ++ch)
        buffer.copyFrom (ch, 0, scratch.getReadPointer (ch), n, gain);
    for (int ch = c; ch < buffer.getNumChannels(); ++ch)
        if (! buffer.hasBeenCleared())
            buffer.clear (ch, 0, n);
}
