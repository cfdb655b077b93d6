#pragma once

#include "core/WatchedParameter.h"
#include "effects/ConvolutionCore.h"
#include "effects/Effect.h"

#include <array>

#include <juce_audio_formats/juce_audio_formats.h>

// Convolution reverb: one of the built-in rooms or the user's file, shortened, faded and moved
// in time before it is installed, mixed with the dry signal in dB.
//
// Responses are decoded, resampled, shaped and transformed on the shared load thread
// (ConvolutionCore); a change of room, file, Length, Shape, Start Offset or rate starts sounding
// when its response is ready, crossfaded from the old one, which plays until then.
//
// Threads: `process` on the audio thread; `prepare` where audio is started. A panel works on
// the message thread with an instance of its own that it never prepares: `checkParameters`,
// `getShapedResponse`, `getResponseVersion` there never block for a decode. `setExternalIRPath`
// may be called on the message thread for any instance, also the one that processes audio,
// and returns before the file is decoded. The path lives in the state tree, which the audio
// thread never reads.
class ConvolReverb : private juce::ValueTree::Listener
{
public:
    // Keys of the parameter table, in declaration order.
    struct Params
    {
        enum : int { on, ir, length, shape, startOffset, dry, wet, count };
    };

    ConvolReverb();
    ~ConvolReverb() override;

    static void addParameters (ParameterList& parameters, const juce::String& prefix, int count);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void process (juce::AudioBuffer<float>& buffer);
    // Drops the tail of what was played; the response stays. Audio thread.
    void reset() noexcept { core.reset(); }
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    // Applies changed parameters; a change of response is requested from the load thread.
    void checkParameters();

    // Stores the path in the state tree (when bound) and, with the external entry selected,
    // has the file loaded in the background. Not for the audio thread.
    void setExternalIRPath (const juce::String& path);
    juce::String getExternalIRPath() const;

    // The shaped response this instance built last (what it installs, at the rate it was made
    // for: 44100 Hz until prepared), for the panel's plot; an empty buffer before the first one
    // is ready. The buffer is shared and never changes: hold it as long as needed. Not for the
    // audio thread.
    std::shared_ptr<const juce::AudioBuffer<float>> getShapedResponse() const;
    // Grows whenever a new shaped response is ready: a plot redraws when it changes.
    int getResponseVersion() const noexcept { return core.version(); }

    // Blocks until the responses requested so far are built and installed. For tests,
    // benchmarks and offline rendering only: never on the audio or the message thread.
    void finishLoading();

    // The shaping of a decoded response: first `length` of it (at least 16 samples), faded by
    // `shape`, with a 100-sample end fade, then moved by `startOffsetMs` (zeros in front, or
    // samples cut from the start; cut beyond its end, it is empty).
    static juce::AudioBuffer<float> shapeResponse (const juce::AudioBuffer<float>& decoded, float length, int shape, float startOffsetMs,
                                                   double sampleRate);

    int externalEntry() const noexcept { return irResources.size(); }

    juce::AudioBuffer<float> scratch; // the wet signal of a block
    double sampleRate = 44100.0;
    juce::StringArray irNames, irResources;

    int currentIR = -1; // the selected entry; irResources.size() is the user's file
    float length = 1.0f;
    int shape = 0;
    float startOffsetMs = 0.0f;
    float dryDb = 0.0f, wetDb = 0.0f, dryGain = 1.0f, wetGain = 1.0f;
    bool enabled = true;

    std::array<WatchedParameter, Params::count> parameters;

    juce::AudioProcessorValueTreeState* treeState = nullptr;
    juce::Identifier extPathId { "Reverb_Rev_ExtPath" };

    // Guards `externalPath` and `treeState` against the message thread and a state restore.
    juce::CriticalSection irLock;
    juce::String externalPath;

    ConvolutionCore core;

private:
    void requestResponse() noexcept;
    // True when the entry, Length, Shape or Start Offset moved: the response is built again.
    bool checkShaping() noexcept;
    void checkLevels() noexcept;
    void valueTreeRedirected (juce::ValueTree& tree) override;
};

class ConvolReverbAdapter : public Effect
{
public:
    void prepare (double sampleRate, int numChannels, int maximumBlockSize) override
    {
        dsp.prepare (sampleRate, numChannels, maximumBlockSize);
    }
    void process (juce::AudioBuffer<float>& buffer) override { dsp.process (buffer); }
    void reset() override { dsp.reset(); }
    void addParametersToLayout (ParameterList& parameters, const juce::String& prefix) override
    {
        ConvolReverb::addParameters (parameters, prefix, dsp.irNames.size());
    }
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix) override
    {
        dsp.assignParameters (tree, prefix);
    }
    // The reverb checks inside process.
    void checkParameters() override {}

    ConvolReverb dsp;
};
