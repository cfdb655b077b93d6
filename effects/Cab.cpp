#include "effects/Cab.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"
#include "effects/ImpulseResponseCache.h"
#include "effects/ImpulseResponseLoader.h"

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
    static const auto& kIRs = *new std::vector<CabinetEntry> ([] {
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

using P = Cab::Params;

// The selections range over the rows of the cabinet table (at least one).
std::array<brisquell::ParameterSpec, P::count> parameterTable (int rows)
{
    using namespace brisquell;
    rows = juce::jmax (rows, 1);
    return { {
        toggle (P::on, "Cab_On", " Cab On", true),
        integer (P::irLeft, "Cab_IRL", " Cab IR L", 1, rows, 1),
        integer (P::irRight, "Cab_IRR", " Cab IR R", 1, rows, juce::jmin (2, rows)),
        continuous (P::gain, "Cab_Gain", " Cab Gain", { -24.0f, 24.0f, 0.01f, 1.0f }, 0.0f),
    } };
}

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

void Cab::addParameters (ParameterList& list, const juce::String& prefix, int count)
{
    brisquell::addParameters (list, parameterTable (count), prefix, 1);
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
    brisquell::bindParameters (parameters, parameterTable (irResources.size()), tree, prefix);
    core.activate();
}

void Cab::checkParameters()
{
    core.activate();
    const auto n = irResources.size();
    bool selectionChanged = false;

    float value = 0.0f;
    if (parameters[P::on].changed (value))
        enabled = value > 0.5f;

    // A side reloads only when its row moves: a raw value moved within one row, or out of
    // range, leaves it as it is.
    auto checkSide = [this, n, &selectionChanged] (WatchedParameter& parameter, int side) {
        float raw = 0.0f;
        if (! parameter.changed (raw) || std::isnan (raw))
            return;
        const auto row = (int) raw - 1;
        if (row >= 0 && row < n && row != currentIR[(size_t) side])
        {
            currentIR[(size_t) side] = row;
            selectionChanged = true;
        }
    };
    checkSide (parameters[P::irLeft], 0);
    checkSide (parameters[P::irRight], 1);
    if (selectionChanged)
        core.request (currentIR, 1.0f, 0, 0.0f);

    if (parameters[P::gain].changed (value))
    {
        gainDb = value;
        gain = brisquell::decibelsToGain (value, brisquell::effectFloorDb);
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

    const auto wasCleared = buffer.hasBeenCleared();
    ConvolutionCore::forEachChunk (buffer, scratch, [this, wasCleared] (juce::AudioBuffer<float>& part) {
        const auto n = part.getNumSamples();
        // The engine has no latency: every input sample has its output at once. Until the first
        // response is ready there is nothing to play: silence, as there is no dry path.
        const auto c = core.convolve (part, scratch);

        for (int ch = 0; ch < c; ++ch)
            part.copyFrom (ch, 0, scratch.getReadPointer (ch), n, gain);
        for (int ch = c; ch < part.getNumChannels(); ++ch)
            if (! wasCleared)
                part.clear (ch, 0, n);
    });
}
