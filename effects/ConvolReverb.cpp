#include "effects/ConvolReverb.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"
#include "effects/ImpulseResponseCache.h"
#include "effects/ImpulseResponseLoader.h"

#include <cmath>

namespace
{
struct BuiltInRoom
{
    const char* displayName;
    const char* resourceName;
};

const std::vector<BuiltInRoom>& builtInRooms()
{
    // Never destroyed: the load thread reads it and may still run while the program's statics go.
    static const auto& kIRs = *new std::vector<BuiltInRoom> {
        { "Council Chamber", "Council_Chamber_wav" },
        { "Forest short", "Forest_short_wav" },
        { "Forest long", "Forest_long_wav" },
        { "Rectangular room small", "Rectangular_room_small_wav" },
        { "Rectangular room medium", "Rectangular_room_medium_wav" },
        { "Rectangular room large", "Rectangular_room_large_wav" },
    };
    return kIRs;
}

using P = ConvolReverb::Params;

// The entry ranges over the built-in rooms (at least one) and, last, the user's file.
std::array<brisquell::ParameterSpec, P::count> parameterTable (int rooms)
{
    using namespace brisquell;
    return { {
        toggle (P::on, "Rev_On", " Rev On", true),
        integer (P::ir, "Rev_IR", " Rev IR", 1, juce::jmax (rooms, 1) + 1, 1),
        continuous (P::length, "Rev_Length", " Rev Length", { 0.0f, 1.0f, 0.01f, 1.0f }, 1.0f),
        choice (P::shape, "Rev_Shape", " Rev Shape", "Fast Exp|Linear|Slow Log", 0),
        continuous (P::startOffset, "Rev_StartOffset", " Rev Start Offset", { -100.0f, 100.0f, 0.01f, 1.0f }, 0.0f),
        continuous (P::dry, "Rev_DryGain", " Rev Dry Gain", { -60.0f, 6.0f, 0.01f, 1.0f }, -60.0f),
        continuous (P::wet, "Rev_WetGain", " Rev Wet Gain", { -60.0f, 6.0f, 0.01f, 1.0f }, 0.0f),
    } };
}

// Runs on the load thread: the response for one set of settings.
ConvolutionCore::Built buildRoom (const ConvolutionCore::Settings& settings, std::array<ConvolutionCore::Decoded, 2>& memo)
{
    const auto& rooms = builtInRooms();
    const auto n = (int) rooms.size();
    const auto entry = settings.selection[0];
    auto builtIn = [&] (int row) {
        return ImpulseResponseCache::get (rooms[(size_t) row].resourceName, settings.sampleRate,
                                          ImpulseResponseCache::Form::firstTwoChannels);
    };

    std::shared_ptr<const juce::AudioBuffer<float>> decoded;
    if (entry >= 0 && entry < n)
        decoded = builtIn (entry);
    else if (entry == n)
    {
        // Shaping changes reuse the decoded file; a file replaced at the same path is read again.
        const juce::File file (juce::File::isAbsolutePath (settings.path) ? settings.path : juce::String());
        const auto key = settings.path + "|" + juce::String (settings.sampleRate) + "|" + juce::String (file.getSize()) + "|"
                         + juce::String (file.getLastModificationTime().toMilliseconds());
        if (memo[0].key == key && memo[0].samples != nullptr)
            decoded = memo[0].samples;
        else if (auto reader = ImpulseResponseLoader::openExternal (settings.path))
        {
            // The engine convolves at most two channels; further ones are not even decoded.
            decoded = std::make_shared<const juce::AudioBuffer<float>> (ImpulseResponseLoader::decode (*reader, settings.sampleRate, 2));
            memo[0] = { key, decoded };
        }
        // A file that cannot be used plays the first room, as a missing one does.
        if (decoded == nullptr && n > 0)
            decoded = builtIn (0);
    }

    ConvolutionCore::Built built;
    auto shaped = std::make_shared<juce::AudioBuffer<float>> (0, 0);
    if (decoded != nullptr)
        *shaped = ConvolReverb::shapeResponse (*decoded, settings.length, settings.shape, settings.startOffsetMs, settings.sampleRate);

    // A mono response plays on both sides; beyond two channels the engine has no room.
    const auto c = shaped->getNumChannels();
    const auto frames = shaped->getNumSamples();
    built.impulse.sampleRate = settings.sampleRate;
    if (c > 0 && frames > 0)
    {
        const auto engineChannels = juce::jlimit (2, PartitionedConvolver::maxChannels, c);
        built.impulse.setNumChannels (engineChannels);
        built.impulse.setLength (frames);
        for (int j = 0; j < engineChannels; ++j)
            juce::FloatVectorOperations::copy (built.impulse.getChannel (j), shaped->getReadPointer (juce::jmin (j, c - 1)), frames);
    }
    else
        built.impulse.makeSilentStereo();

    built.shown.push_back (std::move (shaped));
    return built;
}
} // namespace

ConvolReverb::ConvolReverb() : core (buildRoom)
{
    for (const auto& room : builtInRooms())
    {
        irNames.add (room.displayName);
        irResources.add (room.resourceName);
    }

    // The first room is what a fresh instance plays; it is built once the instance is used
    // (bound, prepared or run), not for the parameter layout's throw-away instances.
    if (! irResources.isEmpty())
    {
        currentIR = 0;
        requestResponse();
    }
}

ConvolReverb::~ConvolReverb()
{
    if (treeState != nullptr)
        treeState->state.removeListener (this);
}

void ConvolReverb::addParameters (ParameterList& list, const juce::String& prefix, int count)
{
    brisquell::addParameters (list, parameterTable (count), prefix, 1);
}

void ConvolReverb::prepare (double newSampleRate, int, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    scratch.setSize (4, juce::jmax (1, maximumBlockSize));
    scratch.clear();
    // A response made for another rate would play at the wrong pitch and length: the core has
    // it built again for this one.
    core.prepare (sampleRate, maximumBlockSize);
}

void ConvolReverb::requestResponse() noexcept
{
    core.request ({ currentIR, -1 }, length, shape, startOffsetMs);
}

void ConvolReverb::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    brisquell::bindParameters (parameters, parameterTable (irResources.size()), tree, prefix);

    const juce::ScopedLock lock (irLock);
    if (treeState != nullptr && treeState != &tree)
        treeState->state.removeListener (this);
    treeState = &tree;
    extPathId = juce::Identifier (prefix + "_Rev_ExtPath");
    externalPath = tree.state.getProperty (extPathId).toString();
    // A restore replaces the tree's state object; the listener hears it and refreshes the copy.
    tree.state.addListener (this);
    core.setPath (externalPath);
}

void ConvolReverb::valueTreeRedirected (juce::ValueTree& tree)
{
    // A restore (any thread but the audio thread): the file is loaded in the background, so the
    // restore returns before it is decoded.
    const juce::ScopedLock lock (irLock);
    externalPath = tree.getProperty (extPathId).toString();
    core.setPath (externalPath);
}

void ConvolReverb::checkParameters()
{
    core.activate();
    if (checkShaping())
        requestResponse();
    checkLevels();

    float raw = 0.0f;
    if (parameters[P::on].changed (raw))
        enabled = raw > 0.5f;
}

bool ConvolReverb::checkShaping() noexcept
{
    // Whole-number parameters change the response only when their whole number moves: a raw
    // value moved within one number, or out of range, leaves it as it is.
    bool changed = false;
    float raw = 0.0f;
    if (parameters[P::ir].changed (raw) && ! std::isnan (raw))
    {
        const auto entry = (int) raw - 1;
        if (entry >= 0 && entry <= externalEntry() && entry != currentIR)
        {
            currentIR = entry;
            changed = true;
        }
    }

    if (parameters[P::length].changed (raw) && std::isfinite (raw) && raw != length)
    {
        length = juce::jlimit (0.0f, 1.0f, raw);
        changed = true;
    }

    if (parameters[P::shape].changed (raw) && ! std::isnan (raw) && (int) raw != shape)
    {
        shape = (int) raw;
        changed = true;
    }

    if (parameters[P::startOffset].changed (raw) && std::isfinite (raw) && raw != startOffsetMs)
    {
        startOffsetMs = juce::jlimit (-100.0f, 100.0f, raw);
        changed = true;
    }
    return changed;
}

void ConvolReverb::checkLevels() noexcept
{
    float raw = 0.0f;
    const auto dryMoved = parameters[P::dry].changed (raw);
    if (dryMoved)
        dryDb = raw;
    const auto wetMoved = parameters[P::wet].changed (raw);
    if (wetMoved)
        wetDb = raw;
    if (dryMoved || wetMoved)
    {
        dryGain = brisquell::decibelsToGain (dryDb, brisquell::effectFloorDb);
        wetGain = brisquell::decibelsToGain (wetDb, brisquell::effectFloorDb);
    }
}

void ConvolReverb::setExternalIRPath (const juce::String& path)
{
    juce::AudioProcessorValueTreeState* tree = nullptr;
    {
        const juce::ScopedLock lock (irLock);
        externalPath = path;
        tree = treeState;
    }
    if (tree != nullptr)
        tree->state.setProperty (extPathId, path, nullptr);

    // Returns at once: the load thread decodes the file (when the external entry is selected).
    core.setPath (path);
}

juce::String ConvolReverb::getExternalIRPath() const
{
    const juce::ScopedLock lock (irLock);
    if (treeState != nullptr)
        return treeState->state.getProperty (extPathId, externalPath).toString();
    return externalPath;
}

std::shared_ptr<const juce::AudioBuffer<float>> ConvolReverb::getShapedResponse() const
{
    const auto shown = core.shown();
    if (! shown.empty() && shown.front() != nullptr)
        return shown.front();
    static const auto none = std::make_shared<const juce::AudioBuffer<float>> (0, 0);
    return none;
}

void ConvolReverb::finishLoading()
{
    checkParameters();
    core.finishLoading();
}

juce::AudioBuffer<float> ConvolReverb::shapeResponse (const juce::AudioBuffer<float>& decoded, float length, int shape, float startOffsetMs,
                                                      double sampleRate)
{
    const auto a = decoded.getNumSamples();
    const auto channels = decoded.getNumChannels();
    if (a == 0 || channels == 0)
        return juce::AudioBuffer<float> (channels, 0);

    const auto f = juce::jmin (a, juce::jmax (16, (int) ((float) a * length)));
    const auto m = (int) ((double) startOffsetMs * sampleRate / 1000.0);
    // The offset removes the whole response: silence until the offset or the response changes.
    if (m < 0 && -m >= f)
        return juce::AudioBuffer<float> (channels, 0);

    // Shaped straight into place: m zeros first, or the first -m shaped samples left out.
    const auto skip = juce::jmax (0, -m), lead = juce::jmax (0, m);
    juce::AudioBuffer<float> shaped (channels, f - skip + lead);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = shaped.getWritePointer (ch);
        juce::FloatVectorOperations::clear (out, lead);
        const auto* in = decoded.getReadPointer (ch);
        const auto endFadeStart = f > 100 ? f - 100 : f;
        const auto ff = (float) f;
        // One loop per shape keeps each of them vectorisable.
        switch (shape)
        {
            case 0:
                for (int i = skip; i < f; ++i)
                {
                    const auto g = 1.0f - (float) i / ff;
                    out[lead + i - skip] = in[i] * g * g;
                }
                break;
            case 1:
                for (int i = skip; i < f; ++i)
                    out[lead + i - skip] = in[i] * (1.0f - (float) i / ff);
                break;
            case 2:
                for (int i = skip; i < f; ++i)
                    out[lead + i - skip] = in[i] * std::sqrt (1.0f - (float) i / ff);
                break;
            default: juce::FloatVectorOperations::copy (out + lead, in + skip, f - skip); break;
        }

        // End fade over the last 100 samples: 1, 0.99, ..., 0.01.
        for (int i = juce::jmax (endFadeStart, skip); i < f; ++i)
            out[lead + i - skip] *= 1.0f - (float) (i - endFadeStart) / 100.0f;
    }
    return shaped;
}

void ConvolReverb::process (juce::AudioBuffer<float>& buffer)
{
    checkParameters();
    if (! enabled)
        return;

    ConvolutionCore::forEachChunk (buffer, scratch, [this] (juce::AudioBuffer<float>& part) {
        const auto n = part.getNumSamples();
        // The engine has no latency: every input sample has its output at once. Until the first
        // response is ready the wet path is silent and the dry path keeps its level.
        const auto c = core.convolve (part, scratch);
        const auto mixed = c > 0 ? c : juce::jmin (2, part.getNumChannels());
        for (int ch = 0; ch < mixed; ++ch)
        {
            part.applyGain (ch, 0, n, dryGain);
            if (ch < c)
                part.addFrom (ch, 0, scratch, ch, 0, n, wetGain);
        }
    });
}
