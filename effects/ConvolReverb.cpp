#include "effects/ConvolReverb.h"

#include "effects/ImpulseResponseCache.h"
#include "effects/ImpulseResponseLoader.h"
#include "core/EngineMath.h"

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
    static const std::vector<BuiltInRoom> kIRs {
        { "Council Chamber", "Council_Chamber_wav" },
        { "Forest short", "Forest_short_wav" },
        { "Forest long", "Forest_long_wav" },
        { "Rectangular room small", "Rectangular_room_small_wav" },
        { "Rectangular room medium", "Rectangular_room_medium_wav" },
        { "Rectangular room large", "Rectangular_room_large_wav" },
    };
    return kIRs;
}

bool changed (float raw, float last) noexcept { return raw != last || std::isnan (raw) || std::isnan (last); }
} // namespace

ConvolReverb::ConvolReverb()
{
    for (const auto& room : builtInRooms())
    {
        irNames.add (room.displayName);
        irResources.add (room.resourceName);
    }

    if (! irResources.isEmpty() && currentIR != 0)
    {
        currentIR = 0;
        loadResource (irResources[0]);
        updateModifiedIR();
    }
}

ConvolReverb::~ConvolReverb()
{
    if (treeState != nullptr)
        treeState->state.removeListener (this);
}

void ConvolReverb::addParameters (ParameterList& parameters, const juce::String& prefix, int count)
{
    auto id = [&prefix] (const char* suffix) { return juce::ParameterID { prefix + suffix, 1 }; };
    auto range = [] (float lo, float hi) { return juce::NormalisableRange<float> (lo, hi, 0.01f, 1.0f); };

    parameters.push_back (std::make_unique<juce::AudioParameterBool> (id ("_Rev_On"), prefix + " Rev On", true));
    parameters.push_back (std::make_unique<juce::AudioParameterInt> (id ("_Rev_IR"), prefix + " Rev IR", 1, juce::jmax (count, 1) + 1, 1));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Rev_Length"), prefix + " Rev Length", range (0.0f, 1.0f), 1.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (id ("_Rev_Shape"), prefix + " Rev Shape",
                                                                        juce::StringArray { "Fast Exp", "Linear", "Slow Log" }, 0));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Rev_StartOffset"), prefix + " Rev Start Offset",
                                                                       range (-100.0f, 100.0f), 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Rev_DryGain"), prefix + " Rev Dry Gain", range (-60.0f, 6.0f), -60.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (id ("_Rev_WetGain"), prefix + " Rev Wet Gain", range (-60.0f, 6.0f), 0.0f));
}

void ConvolReverb::prepare (double newSampleRate, int, int maximumBlockSize)
{
    const juce::ScopedLock lock (irLock);
    sampleRate = newSampleRate;
    engine.reset();
    scratch.setSize (4, juce::jmax (1, maximumBlockSize));
    scratch.clear();

    // A response decoded for another rate would play at the wrong pitch and length.
    if (currentIR >= 0 && loadedRate != sampleRate)
        reloadCurrent();
}

void ConvolReverb::reloadCurrent()
{
    if (currentIR == externalEntry())
        loadExternalIR();
    else if (juce::isPositiveAndBelow (currentIR, irResources.size()))
        loadResource (irResources[currentIR]);
    updateModifiedIR();
}

void ConvolReverb::assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    onValue = tree.getRawParameterValue (prefix + "_Rev_On");
    irValue = tree.getRawParameterValue (prefix + "_Rev_IR");
    lengthValue = tree.getRawParameterValue (prefix + "_Rev_Length");
    shapeValue = tree.getRawParameterValue (prefix + "_Rev_Shape");
    startOffsetValue = tree.getRawParameterValue (prefix + "_Rev_StartOffset");
    dryValue = tree.getRawParameterValue (prefix + "_Rev_DryGain");
    wetValue = tree.getRawParameterValue (prefix + "_Rev_WetGain");

    const juce::ScopedLock lock (irLock);
    if (treeState != nullptr && treeState != &tree)
        treeState->state.removeListener (this);
    treeState = &tree;
    extPathId = juce::Identifier (prefix + "_Rev_ExtPath");
    externalPath = tree.state.getProperty (extPathId).toString();
    // A restore replaces the tree's state object; the listener hears it and refreshes the copy.
    tree.state.addListener (this);
}

void ConvolReverb::valueTreeRedirected (juce::ValueTree& tree)
{
    const juce::ScopedLock lock (irLock);
    externalPath = tree.getProperty (extPathId).toString();
    if (currentIR == externalEntry())
    {
        loadExternalIR();
        updateModifiedIR();
    }
}

void ConvolReverb::checkParameters()
{
    const auto n = irResources.size();

    if (irValue != nullptr)
    {
        const auto raw = irValue->load();
        if (! std::isnan (raw))
        {
            const auto v = (int) raw;
            if (v != lastIR)
            {
                const auto i = v - 1;
                if (i >= 0 && i <= n && i != currentIR)
                {
                    currentIR = i;
                    if (i == n)
                        loadExternalIR();
                    else
                        loadResource (irResources[i]);
                    updateModifiedIR();
                }
                lastIR = v;
            }
        }
    }

    if (lengthValue != nullptr)
    {
        const auto raw = lengthValue->load();
        if (changed (raw, lastLength))
        {
            if (std::isfinite (raw) && raw != length)
            {
                length = juce::jlimit (0.0f, 1.0f, raw);
                updateModifiedIR();
            }
            lastLength = raw;
        }
    }

    if (shapeValue != nullptr)
    {
        const auto raw = shapeValue->load();
        if (! std::isnan (raw))
        {
            const auto v = (int) raw;
            if (v != lastShape)
            {
                if (v != shape)
                {
                    shape = v;
                    updateModifiedIR();
                }
                lastShape = v;
            }
        }
    }

    if (startOffsetValue != nullptr)
    {
        const auto raw = startOffsetValue->load();
        if (changed (raw, lastStartOffset))
        {
            if (std::isfinite (raw) && raw != startOffsetMs)
            {
                startOffsetMs = juce::jlimit (-100.0f, 100.0f, raw);
                updateModifiedIR();
            }
            lastStartOffset = raw;
        }
    }

    auto applyLevels = [this]
    {
        dryGain = brisquell::decibelsToGain (dryDb, -100.0f);
        wetGain = brisquell::decibelsToGain (wetDb, -100.0f);
    };

    if (dryValue != nullptr)
    {
        const auto raw = dryValue->load();
        if (changed (raw, lastDry))
        {
            dryDb = lastDry = raw;
            applyLevels();
        }
    }

    if (wetValue != nullptr)
    {
        const auto raw = wetValue->load();
        if (changed (raw, lastWet))
        {
            wetDb = lastWet = raw;
            applyLevels();
        }
    }

    if (onValue != nullptr)
    {
        const auto raw = onValue->load();
        if (changed (raw, lastOn))
        {
            enabled = raw > 0.5f;
            lastOn = raw;
        }
    }
}

void ConvolReverb::setExternalIRPath (const juce::String& path)
{
    const juce::ScopedLock lock (irLock);
    externalPath = path;
    if (treeState != nullptr)
        treeState->state.setProperty (extPathId, path, nullptr);

    if (currentIR == externalEntry())
    {
        loadExternalIR();
        updateModifiedIR();
    }
}

juce::String ConvolReverb::getExternalIRPath() const
{
    const juce::ScopedLock lock (irLock);
    if (treeState != nullptr)
        return treeState->state.getProperty (extPathId, externalPath).toString();
    return externalPath;
}

void ConvolReverb::loadResource (const juce::String& resourceName)
{
    loadedRate = sampleRate;
    if (auto shared = ImpulseResponseCache::get (resourceName, sampleRate, ImpulseResponseCache::Form::firstTwoChannels))
        loadedIR.makeCopyOf (*shared);
    else
        loadedIR.clear();
}

void ConvolReverb::loadExternalIR()
{
    // Only the copy of the path is read here: this can run on the audio thread.
    if (auto reader = ImpulseResponseLoader::openExternal (externalPath))
    {
        loadIRFromReader (*reader);
        return;
    }

    if (! irResources.isEmpty())
        loadResource (irResources[0]);
    else
        loadedIR.clear();
}

void ConvolReverb::loadIRFromReader (juce::AudioFormatReader& reader)
{
    loadedRate = sampleRate;
    // The engine convolves at most two channels; further ones are not even decoded.
    loadedIR = ImpulseResponseLoader::decode (reader, sampleRate, 2);
}

void ConvolReverb::updateModifiedIR()
{
    const juce::ScopedLock lock (irLock);
    const auto a = loadedIR.getNumSamples();
    if (a == 0)
    {
        modifiedIR.clear();
        loadImpulseToEngine (modifiedIR);
        return;
    }

    const auto f = juce::jmin (a, juce::jmax (16, (int) ((float) a * length)));
    const auto m = (int) ((double) startOffsetMs * sampleRate / 1000.0);
    if (m < 0 && -m >= f)
    {
        // The offset removes the whole response: silence until the offset or the response changes.
        modifiedIR.clear();
        loadImpulseToEngine (modifiedIR);
        return;
    }

    // Shaped straight into place: m zeros first, or the first -m shaped samples left out.
    const auto channels = loadedIR.getNumChannels();
    const auto skip = juce::jmax (0, -m), lead = juce::jmax (0, m);
    modifiedIR.setSize (channels, f - skip + lead, false, false, false);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = modifiedIR.getWritePointer (ch);
        juce::FloatVectorOperations::clear (out, lead);
        if (loadedIR.hasBeenCleared())
        {
            juce::FloatVectorOperations::clear (out + lead, f - skip);
            continue;
        }

        const auto* in = loadedIR.getReadPointer (ch);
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
            default:
                juce::FloatVectorOperations::copy (out + lead, in + skip, f - skip);
                break;
        }

        // End fade over the last 100 samples: 1, 0.99, ..., 0.01.
        for (int i = juce::jmax (endFadeStart, skip); i < f; ++i)
            out[lead + i - skip] *= 1.0f - (float) (i - endFadeStart) / 100.0f;
    }

    loadImpulseToEngine (modifiedIR);
}

void ConvolReverb::loadImpulseToEngine (const juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedLock lock (irLock);
    const auto c = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();
    impulse.sampleRate = sampleRate;

    if (c > 0 && frames > 0 && ! buffer.hasBeenCleared())
    {
        // A mono response plays on both sides; beyond two channels the engine has no room.
        const auto engineChannels = juce::jlimit (2, PartitionedConvolver::maxChannels, c);
        impulse.setNumChannels (engineChannels);
        impulse.setLength (frames);
        for (int j = 0; j < engineChannels; ++j)
            juce::FloatVectorOperations::copy (impulse.getChannel (j), buffer.getReadPointer (juce::jmin (j, c - 1)), frames);
    }
    else
        impulse.makeSilentStereo();

    engine.setImpulse (impulse);
}

void ConvolReverb::process (juce::AudioBuffer<float>& buffer)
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
    {
        buffer.applyGain (ch, 0, n, dryGain);
        buffer.addFrom (ch, 0, scratch, ch, 0, n, wetGain);
    }
}
