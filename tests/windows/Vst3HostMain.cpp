// Loads a VST3 module the way a host does and checks what a host relies on: the
// plug-in's name and parameters, a note that produces finite audio, and a saved state
// that a second instance restores.
//
//   BrisquellVst3Host <module> [--name NAME] [--params N] [--expect-sound]
//
// <module> is the DLL inside the bundle (Contents/x86_64-win/<name>.vst3): JUCE's
// Windows VST3 host code does not look inside a bundle folder.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

namespace
{
// Counts failed checks across the whole run; run turns it into the exit code once every check has
// been made.
int failures = 0;

// Reports and counts a failure but never stops the run, so later checks still print their own
// line.
void check (bool ok, const juce::String& what)
{
    std::cout << (ok ? "ok      " : "FAILED  ") << what << std::endl;
    if (! ok)
        ++failures;
}

// The wrapper appends "Bypass" and the MIDI-CC stand-ins after the plug-in's own
// parameters.
int ownParameterCount (juce::AudioPluginInstance& instance)
{
    // The bypass parameter's index marks the end of the plug-in's own parameters. For example,
    // with 40 own parameters and bypass at index 40, the result is 40.
    const auto& params = instance.getParameters();
    if (auto* bypass = instance.getBypassParameter())
        if (const auto index = params.indexOf (bypass); index >= 0)
            return index;

    // This fallback applies when the instance exposes no bypass parameter or it is not in the
    // list. The first name that is "Bypass" or starts with "MIDI CC " ends the own parameters;
    // names are read truncated to 64 characters.
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (64) == "Bypass" || params[i]->getName (64).startsWith ("MIDI CC "))
            return i;

    // When no marker is found, every parameter counts as the plug-in's own.
    return params.size();
}

// A patch that sounds: noise in source slot 0 routed into a transparent resonator row 0.
void setSoundingPatch (juce::AudioPluginInstance& instance)
{
    // Values are normalised 0 to 1. A name that matches no parameter is skipped silently, so a
    // renamed parameter shows up only as a failed "a note sounds" check.
    const std::pair<const char*, float> settings[] = { { "src0 Type", 2.0f / 5.0f }, { "res0 Type", 0.0f }, { "Mtx 0<-0", 1.0f } };
    for (auto* p : instance.getParameters())
        for (const auto& [name, normalised] : settings)
            if (p->getName (64) == name)
                p->setValueNotifyingHost (normalised);
}

// The peak is the largest absolute finite sample over every output channel and block. finite turns
// false at the first NaN or infinity and never turns back.
struct Render
{
    float peak = 0.0f;
    bool finite = true;
};

// The note starts at sample 0 of block 0 and ends at block numBlocks / 2. With 48 blocks of 512 at
// 48 kHz it ends after 24 blocks, about 0.256 s; with 2 blocks it ends in block 1.
Render renderNote (juce::AudioPluginInstance& instance, int blockSize, int numBlocks)
{
    // processBlock reads inputs and writes outputs in the same buffer, so the buffer needs as many
    // channels as the larger of the two counts.
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    Render result;

    for (int block = 0; block < numBlocks; ++block)
    {
        // A fresh MIDI buffer each block keeps the note-on and note-off from being sent again.
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        if (block == numBlocks / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

        // Clearing gives the instrument silent inputs and keeps the previous block's samples from
        // being counted again.
        buffer.clear();
        instance.processBlock (buffer, midi);

        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);
            for (int i = 0; i < blockSize; ++i)
            {
                // Non-finite samples only clear the flag and never reach the peak.
                if (! std::isfinite (data[i]))
                    result.finite = false;
                else
                    result.peak = juce::jmax (result.peak, std::abs (data[i]));
            }
        }
    }
    return result;
}

// Returns null after printing the format's error text; each caller checks for null and stops.
std::unique_ptr<juce::AudioPluginInstance> create (juce::VST3PluginFormat& format, const juce::PluginDescription& description,
                                                   double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        std::cout << "cannot create an instance: " << error << std::endl;
    return instance;
}

// Moves every seventh of the plug-in's own parameters to an end of its range, lets one
// block carry them to the processor, then saves.
juce::MemoryBlock saveMovedState (juce::AudioPluginInstance& instance, int own, int blockSize)
{
    auto& params = instance.getParameters();
    int moved = 0;
    // Steps through indices 0, 7, 14, … below own. For example, own = 40 moves six parameters (0
    // to 35).
    for (int i = 0; i < own; i += 7)
    {
        auto* p = params[i];
        // A value below one half goes to 1 and any other goes to 0, so each moved parameter lands
        // somewhere other than where it was.
        p->setValueNotifyingHost (p->getValue() < 0.5f ? 1.0f : 0.0f);
        ++moved;
    }
    // Two blocks carry the new values to the processor before the state is taken.
    renderNote (instance, blockSize, 2);

    juce::MemoryBlock state;
    instance.getStateInformation (state);
    std::cout << "state: " << state.getSize() << " bytes, " << moved << " parameters moved" << std::endl;
    check (state.getSize() > 0, "state saved");
    return state;
}

// The second instance, given the first's state, holds every own parameter as the first
// does and saves the same state.
void checkRestored (juce::AudioPluginInstance& first, juce::AudioPluginInstance& second, const juce::MemoryBlock& state, int own,
                    double sampleRate, int blockSize)
{
    // The state is set before the buses are enabled and the processor is prepared, which is the
    // order a host restoring a saved session may use.
    second.setStateInformation (state.getData(), (int) state.getSize());
    second.enableAllBuses();
    second.prepareToPlay (sampleRate, blockSize);
    renderNote (second, blockSize, 2);

    int mismatches = 0;
    auto& params = first.getParameters();
    auto& restored = second.getParameters();
    // The loop is bounded by both counts, so a second instance with fewer parameters is compared
    // only as far as it goes.
    for (int i = 0; i < own && i < restored.size(); ++i)
    {
        const auto want = params[i]->getValue();
        const auto got = restored[i]->getValue();
        // Normalised values may differ by up to 1e-4 before they count as a mismatch.
        if (std::abs (want - got) > 1.0e-4f)
        {
            // Every mismatch is counted, but only the first ten are printed.
            if (++mismatches <= 10)
                std::cout << "  " << params[i]->getName (64) << ": saved " << want << ", restored " << got << std::endl;
        }
    }
    check (mismatches == 0, "second instance restores every parameter (" + juce::String (mismatches) + " differ)");

    juce::MemoryBlock again;
    second.getStateInformation (again);
    // Compares the two states byte for byte.
    check (again == state, "second instance saves the same state");
}

// Returns 2 for a usage error and 1 when any check fails or an instance cannot be made.
int run (const juce::StringArray& args)
{
    if (args.isEmpty())
    {
        std::cout << "usage: BrisquellVst3Host <module> [--name NAME] [--params N] [--expect-sound]" << std::endl;
        return 2;
    }

    const juce::File module (args[0]);
    // Returns the argument after the flag, or the fallback when the flag is absent or is the last
    // argument.
    const auto argAfter = [&args] (const char* flag, const juce::String& fallback) {
        const auto i = args.indexOf (flag);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const auto expectedName = argAfter ("--name", "Brisquell");
    // The fallback -1 skips the count check; a non-numeric value reads as 0.
    const auto expectedParams = argAfter ("--params", "-1").getIntValue();
    const auto expectSound = args.contains ("--expect-sound");

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, module.getFullPathName());
    check (found.size() == 1, "the module holds one plug-in (found " + juce::String (found.size()) + ")");
    // Only an empty result stops the run; with more than one plug-in the check fails and found[0]
    // is tested.
    if (found.isEmpty())
        return 1;

    const auto& description = *found[0];
    std::cout << "name: " << description.name << ", vendor: " << description.manufacturerName << ", version: " << description.version
              << ", category: " << description.category << ", instrument: " << (description.isInstrument ? "yes" : "no") << std::endl;
    check (description.name == expectedName, "name is \"" + expectedName + "\"");
    check (description.isInstrument, "it is an instrument");

    auto first = create (format, description, sampleRate, blockSize);
    check (first != nullptr, "first instance created");
    if (first == nullptr)
        return 1;

    const auto own = ownParameterCount (*first);
    std::cout << "parameters: " << own << " own, " << first->getParameters().size() << " in all" << std::endl;
    if (expectedParams >= 0)
        check (own == expectedParams, "own parameter count is " + juce::String (expectedParams));

    // The sounding patch is set before prepareToPlay, so the first rendered block already plays
    // it.
    if (expectSound)
        setSoundingPatch (*first);
    first->enableAllBuses();
    first->prepareToPlay (sampleRate, blockSize);
    // 48 blocks of 512 samples is about 0.5 s of audio.
    const auto render = renderNote (*first, blockSize, 48);
    std::cout << "output peak: " << render.peak << " (" << first->getTotalNumOutputChannels() << " output channels)" << std::endl;
    check (render.finite, "output is finite");
    if (expectSound)
        check (render.peak > 1.0e-4f, "a note sounds");

    const auto state = saveMovedState (*first, own, blockSize);
    auto second = create (format, description, sampleRate, blockSize);
    check (second != nullptr, "second instance created");
    if (second == nullptr)
        return 1;
    checkRestored (*first, *second, state, own, sampleRate, blockSize);

    first->releaseResources();
    second->releaseResources();
    second.reset();
    first.reset();
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's message manager has to exist before plug-in hosting code runs; this object creates it
    // for the life of main.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto result = run (args);
    std::cout << (result == 0 ? "all host checks passed" : "host checks failed") << std::endl;
    return result;
}
