#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/EffectChain.h"
#include "engine/ModEngine.h"
#include "engine/PatchChanger.h"
#include "engine/PolySynth.h"
#include "engine/ResonatorSlot.h"
#include "engine/VoiceModEngine.h"
#include "modules/resonators/FeedbackMatrix.h"

#include <array>
#include <atomic>
#include <unordered_map>

class SynthVoice;

class BrisquellAudioProcessor : public juce::AudioProcessor, private PatchChanger::Steps
{
public:
    static constexpr const char* outputVolumeId = "outputVolume";
    static constexpr const char* portamentoId = "portamento";
    static constexpr const char* busOutVolId = "bus_outVol";
    static constexpr const char* busPostMasterId = "bus_postMaster";
    static constexpr const char* numVoicesId = "numVoices";
    // The send chain's and the master chain's parameter prefixes.
    static constexpr const char* busChainPrefix = "bus";
    static constexpr const char* masterChainPrefix = "master";
    static constexpr int numMeters = 9;
    // The engine's grid: modulation, parameter checks, glides and ramps run once per this
    // many samples, at the same samples whatever block the host hands over. At 32 the
    // checks of eight voices cost a typical patch a quarter more than at 64 (1.3 ms at 48 kHz),
    // and the renders at every host block still sound alike.
    static constexpr int subBlockLength = 64;

    struct FactoryPreset
    {
        juce::String name;
        juce::String resourceName;
    };

    BrisquellAudioProcessor();
    ~BrisquellAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "Brisquell"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    // Audio has stopped: a patch change from now on waits for its responses instead of fading.
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    // Headless: the plug-in's processor one layer up (ui/BrisquellPlugin) adds the editor.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return (int) factoryPresets.size() + 1; }
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // A render faster than real time (an export) waits for the responses it asks for.
    void setNonRealtime (bool isNonRealtime) noexcept override;

    // The attribute of the saved document that holds the current program.
    static constexpr const char* programAttribute = "program";
    // Installs a document as the new patch (a preset file; restores and programs go the same
    // way): while audio runs on another thread the output is faded out first and every voice,
    // resonator and effect tail is cleared before the new patch plays; when audio is not
    // running, returns once the responses the patch needs are ready (bounded). Made on the
    // calling thread, one change at a time, and the host has learnt every value before it
    // returns (see PatchChanger). False when it was refused: another change held the way for
    // longer than a change can take.
    bool installPatch (const juce::XmlElement& xml);
    // Changes refused so far (a restore, a program or a preset file), whichever thread asked:
    // the editor tells the player, since a host's call has no way to hear of it.
    int getRefusedChangeCount() const noexcept { return refusedChanges.load(); }
    // How long a change waits for the one ahead of it before it is refused (for tests of hosts
    // that hold a change).
    void setLongestChangeWaitMs (int milliseconds) noexcept { patchChanger.setLongestWaitMs (milliseconds); }
    // True when a document names at least one of the instrument's parameters.
    bool namesAnyParameter (const juce::XmlElement& xml);

    // Installs a parameter document (saved state, program or preset file) safely: the
    // tree keeps its type, non-finite values are ignored, values are clamped to their
    // ranges and parameters the document lacks take their defaults.
    void applyStateDocument (const juce::XmlElement& xml);
    // The document that saving writes: each parameter's own value, never a modulated one.
    std::unique_ptr<juce::XmlElement> createStateDocument();

    juce::AudioProcessorValueTreeState apvts;

    // Read-only views for tests and the editor.
    const PolySynth& getSynth() const noexcept { return synth; }
    const ModEngine& getModEngine() const noexcept { return modEngine; }
    // Programs 1 to 18 in order, each with the embedded document it loads.
    const std::vector<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }

private:
    juce::RangedAudioParameter* parameterWithId (const juce::String& id) const;
    void waitForResponses (const char* when);
    // The engine's buffers, level ramps and meters, sized and reset for a new preparation.
    void prepareBuffersAndMeters (double sampleRate);
    // The steps of a patch change.
    void installDocument (const juce::XmlElement& document) override;
    void waitForResponses() override;
    // Tells the host every value of the new patch and that the program may have changed.
    void tellHost() override;
    // Passes a change's result on, counting it when it was refused.
    bool countRefusal (bool made) noexcept;
    // Silences every voice, resonator and effect tail for a new patch (audio thread).
    void startNewPatch();
    // What one call of processBlock was handed.
    struct HostBlock
    {
        juce::AudioBuffer<float>& buffer;
        const juce::MidiBuffer& midi;
        int inputChannels;
        int outputChannels;
        bool inputSilent;
    };
    // Renders host samples offset .. offset + n, which lie within one sub-block.
    void renderPiece (const HostBlock& host, int offset, int n);
    void collectPieceMidi (const HostBlock& host, int offset, int n);
    // The once-per-sub-block work: modulation, the voices' glides and checks, the slots' checks.
    void startSubBlock (int hostOffset);
    void readPlayHead();
    // Counts the notes of events at sub-block positions from .. to - 1.
    void countHeldNotes (const juce::MidiBuffer& midi, int from, int to);
    void runGlobalResonators (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>& globalWrite, int start, int numSamples);
    void updateMeters (const juce::AudioBuffer<float>& globalWrite, int start, int numSamples);
    void runEffectChains (juce::AudioBuffer<float>& output, int start, int numSamples);
    void updateOutputMeters (const juce::AudioBuffer<float>& output, int numSamples);
    static void applyRamp (juce::SmoothedValue<float>& ramp, std::atomic<float>* decibels, juce::AudioBuffer<float>& buffer);


    std::vector<FactoryPreset> factoryPresets;
    std::unordered_map<juce::String, juce::RangedAudioParameter*> parametersById;
    // Set by whichever thread the host changes programs on, read by any.
    std::atomic<int> currentProgram { 0 };
    std::atomic<int> refusedChanges { 0 };
    PolySynth synth;
    // The synthesiser's voices, looked up once: the sub-blocks visit them often.
    std::array<SynthVoice*, 8> voices {};
    std::array<ResonatorSlot, 4> globalSlots;
    FeedbackMatrix globalMatrix;
    juce::AudioBuffer<float> inputBuffer;
    juce::AudioBuffer<float> busBuffer;
    juce::AudioBuffer<float> globalOutputBuffers[2];
    bool globalBufferToggle = true;

public:
    // Written once per block by the audio thread, read by the editor without a lock.
    std::array<std::atomic<float>, numMeters> meterLevels {};

private:
    float meterEnvelopes[numMeters] {};
    std::atomic<float>* outputVolumeValue = nullptr;
    std::atomic<float>* numVoicesValue = nullptr;
    std::atomic<float>* busPostMasterValue = nullptr;
    std::atomic<float>* busOutVolValue = nullptr;
    juce::SmoothedValue<float> sendGain { 1.0f };
    juce::SmoothedValue<float> outputGain { 1.0f };

public:
    std::array<std::atomic<float>, 4> outputLevelsDb {};

private:
    float outputPeaks[4] {};

public:
    EffectChain busChain;
    EffectChain masterChain;

private:
    juce::AudioBuffer<float> sendBuffer;
    juce::AudioBuffer<float> returnBuffer;
    ModEngine modEngine;
    VoiceModEngine::SharedValues voiceValues;

    // The current sub-block's output, and how much of it is rendered.
    juce::AudioBuffer<float> subBlockOutput;
    int subBlockFill = 0;
    int inputChannelsInUse = 0;
    // A piece's MIDI in sub-block positions, in room reserved in preparation (about 1,800
    // events of three bytes), which collecting never outgrows.
    static constexpr int pieceMidiRoom = 16384;
    juce::MidiBuffer pieceMidi;
    int preparedBlockSize = 0;
    double preparedSampleRate = 0.0;
    double tempo = 120.0;
    double positionInQuarterNotes = 0.0;
    bool playing = false;

    PatchChanger patchChanger { *this, currentProgram };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrisquellAudioProcessor)
};
