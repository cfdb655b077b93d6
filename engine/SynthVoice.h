#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ResonatorSlot.h"
#include "engine/SourceSlot.h"
#include "engine/VoiceModEngine.h"
#include "modules/resonators/FeedbackMatrix.h"

#include <array>

class ModalResonator;

// One complete sound path: four source slots, four resonator slots, a feedback matrix
// and the per-voice modulation. A note that restarts a still audible voice first fades
// the old sound out over 5 ms, then resets and restarts every part of the voice.
class SynthVoice : public juce::SynthesiserVoice
{
public:
    // The processor's buffers a voice reads and adds into during one block.
    struct BlockBuffers
    {
        juce::AudioBuffer<float>* bus = nullptr;        // 9 channels: per-slot sums of all voices
        juce::AudioBuffer<float>* globalRead = nullptr; // last block's global resonator outputs
        juce::AudioBuffer<float>* send = nullptr;       // stereo send bus
        juce::AudioBuffer<float>* returnBus = nullptr;  // mono send return of the last block
        juce::AudioBuffer<float>* input = nullptr;      // host input, 2 channels
        int inputChannels = 0;                          // channels the host really gave
    };

    SynthVoice();

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNote, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

    // Prepares every module at the rate and block size, rebuilds the voice's own
    // parameter copies and binds its modules to them.
    void prepare (double sampleRate, int blockSize, juce::AudioProcessorValueTreeState& tree);
    // The processor's per-block preparation: buffers, modulation, glide and checks.
    // globallyModulated: the shared engine writes modulated values where the host's are read,
    // so a host move it holds at a range end leaves them unmoved; the voice then reads every
    // value it checks.
    void prepareBlock (const BlockBuffers& buffers, int numSamples, bool globallyModulated = true);

    void beginNote (int midiNote, float velocity);
    // Stops at once and forgets what the voice carried (resonator, matrix and envelope
    // states), so nothing of an old patch rings into a new one. The caller fades the output.
    void silence();
    float renderSegment (juce::AudioBuffer<float>& output, int start, int n, bool crossfade);

    static float noteToFrequency (int midiNote) noexcept { return (float) (440.0 * std::pow (2.0, (midiNote - 69) / 12.0)); }

    std::array<SourceSlot, 4> sourceSlots;
    std::array<ResonatorSlot, 4> resonatorSlots;
    FeedbackMatrix matrix;
    VoiceModEngine voiceModEngine;
    juce::AudioBuffer<float> sourceChannels;
    // Per source slot, its envelope (channels 0-3) and level (4-7) for the block being rendered.
    juce::AudioBuffer<float> sourceGains;
    juce::AudioBuffer<float> voiceOutput;
    // Per resonator row, its output one sample late through the stretch being rendered.
    juce::AudioBuffer<float> rowSignals;
    // Zeros, for the columns that carry nothing.
    juce::AudioBuffer<float> silentColumn;
    BlockBuffers buffers;
    double sampleRate = 44100.0;
    int silentSamples = 0;
    bool prepared = false;
    int blockSize = 0;
    bool checkedThisBlock = false;
    float lastOutput[2] {};
    float declickOffset[2] {};
    float declickCoefficient = 0.0f;
    bool audible = false;
    bool fadePending = false;
    // A note-off that reached the pending note during its fade: released as soon as it begins.
    bool pendingRelease = false;
    int pendingNote = 60;
    float pendingVelocity = 1.0f;
    int fadeLength = 0;
    int fadeRemaining = 0;
    float crossfadeGain = 0.0f;
    std::atomic<float>* portamentoValue = nullptr;
    float currentFrequency = 0.0f;
    float targetFrequency = 0.0f;
    bool hasPlayed = false;
    // Off, every row goes sample by sample through the plain loop, even one without
    // feedback: the reference that rendering rows a whole stretch at once is held to.
    bool wholeStretchRows = true;

private:
    void checkSources();
    void releaseEnvelopes();
    void glide (int numSamples);
    void setFrequencyEverywhere (float hz);
    // Renders a source's raw signal and its envelope and level ramps. False: the filter's
    // settings move, so the source was filtered and added into destination here. True: they
    // rest, and the caller filters it alongside the other resting sources.
    bool renderSource (Source& source, float* destination, float* envelope, float* level, int n);

    // What the rows read and write during one stretch of n samples.
    struct RowStretch
    {
        int n = 0;
        bool run[FeedbackMatrix::numRows] {};
        Resonator* resonators[FeedbackMatrix::numRows] {};
        ModalResonator* modal[FeedbackMatrix::numRows] {};
        const float* sources[4] {};
        const float* globalRead[4] {};
        const float* returnSignal = nullptr;
        float* voiceLeft = nullptr;
        float* voiceRight = nullptr;
        float* sendLeft = nullptr;
        float* sendRight = nullptr;
        float* busSources[4] {};
        float* busRows[4] {};
    };
    // The steps of one stretch: the host input to the input sources, the sources and their
    // filters, the rows' wiring, the rows (whole stretches where no feedback loop forbids
    // it, else sample by sample), and the voice's output into the host's buffer.
    void connectInput (int s);
    void renderSources (int n);
    RowStretch wireStretch (int s, int n);
    void renderRows (const RowStretch& stretch);
    void renderRowsSampleBySample (const RowStretch& stretch);
    void writeOutput (juce::AudioBuffer<float>& output, int s, int n, bool crossfade);

    // The rows of one stretch in the whole-stretch path.
    struct StretchRows
    {
        // Each running row's output one sample late, as the other rows hear it: entry 0 is
        // the last sample of the previous stretch, entry i + 1 the row's output at sample i.
        float* delayed[FeedbackMatrix::numRows] {};
        const float* columns[FeedbackMatrix::numColumns] {};
        bool rendered[FeedbackMatrix::numRows] {};
        bool silent[FeedbackMatrix::numRows] {};
        bool looped[FeedbackMatrix::numRows] {};
        bool anyLooped = false;
    };
    void wireRows (const RowStretch& stretch, StretchRows& rows);
    void skipSilentRows (const RowStretch& stretch, StretchRows& rows);
    void renderRowsOutsideLoops (const RowStretch& stretch, StretchRows& rows);
    void renderLoopedRows (const RowStretch& stretch, StretchRows& rows);
    void mixRows (const RowStretch& stretch, const StretchRows& rows);
};
