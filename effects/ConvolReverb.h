#pragma once

#include "effects/Effect.h"
#include "effects/ImpulseBuffer.h"
#include "effects/PartitionedConvolver.h"

#include <juce_audio_formats/juce_audio_formats.h>

// Convolution reverb: one of the built-in rooms or the user's file, shortened, faded and moved
// in time before it is installed, mixed with the dry signal in dB.
//
// The user's file path lives in the state tree, which is not safe to read from the audio
// thread; every instance keeps a copy (`externalPath`) under `irLock`, refreshed when it is
// bound, when the path is set through it and when the tree's state is replaced (a restore), and
// the audio thread only ever reads that copy.
class ConvolReverb : private juce::ValueTree::Listener
{
public:
    ConvolReverb();
    ~ConvolReverb() override;

    static void addParameters (ParameterList& parameters, const juce::String& prefix, int count);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void process (juce::AudioBuffer<float>& buffer);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();

    void setExternalIRPath (const juce::String& path);
    juce::String getExternalIRPath() const;

    void loadResource (const juce::String& resourceName);
    void loadExternalIR();
    void loadIRFromReader (juce::AudioFormatReader& reader);
    void updateModifiedIR();
    void loadImpulseToEngine (const juce::AudioBuffer<float>& buffer);

    int externalEntry() const noexcept { return irResources.size(); }

    // Shared with the cabinet's layout of members.
    ImpulseBuffer impulse;
    PartitionedConvolver engine;
    juce::CriticalSection irLock;
    juce::AudioBuffer<float> scratch;
    double sampleRate = 44100.0;
    juce::StringArray irNames, irResources;

    juce::AudioBuffer<float> loadedIR;   // as decoded and resampled (at most two channels)
    juce::AudioBuffer<float> modifiedIR; // shaped and installed; the panel's plot copies it
    int currentIR = -1;
    float length = 1.0f;
    int shape = 0;
    float startOffsetMs = 0.0f;
    float dryDb = 0.0f, wetDb = 0.0f, dryGain = 1.0f, wetGain = 1.0f;
    bool enabled = true;

    std::atomic<float>* onValue = nullptr;
    std::atomic<float>* irValue = nullptr;
    std::atomic<float>* lengthValue = nullptr;
    std::atomic<float>* shapeValue = nullptr;
    std::atomic<float>* startOffsetValue = nullptr;
    std::atomic<float>* dryValue = nullptr;
    std::atomic<float>* wetValue = nullptr;

    int lastIR = -1;
    float lastLength = -1.0f;
    int lastShape = -1;
    float lastStartOffset = 0.0f;
    float lastDry = -100.0f, lastWet = -100.0f, lastOn = -1.0f;

    juce::AudioProcessorValueTreeState* treeState = nullptr;
    juce::Identifier extPathId { "Reverb_Rev_ExtPath" };
    juce::String externalPath;

private:
    void reloadCurrent();
    void valueTreeRedirected (juce::ValueTree& tree) override;

    double loadedRate = 0.0; // the engine rate loadedIR was made for
};

class ConvolReverbAdapter : public Effect
{
public:
    void prepare (double sampleRate, int numChannels, int maximumBlockSize) override { dsp.prepare (sampleRate, numChannels, maximumBlockSize); }
    void process (juce::AudioBuffer<float>& buffer) override { dsp.process (buffer); }
    void addParametersToLayout (ParameterList& parameters, const juce::String& prefix) override
    {
        ConvolReverb::addParameters (parameters, prefix, dsp.irNames.size());
    }
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix) override { dsp.assignParameters (tree, prefix); }
    // The reverb checks inside process, under its lock.
    void checkParameters() override {}

    ConvolReverb dsp;
};
