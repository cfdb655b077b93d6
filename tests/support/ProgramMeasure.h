#pragma once

#include "AudioMeasure.h"
#include "Loudness.h"
#include "engine/BrisquellAudioProcessor.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// How a factory sound is judged against the others: played on a fresh instrument, as a player
// meets it, and measured as a loudness meter and a spectrum analyser would. Shared by the
// sound-design tool that prints the figures and by the test that holds them.
namespace measure
{
// Puts a program into a processor that has just been prepared.
using ProgramLoader = std::function<void (BrisquellAudioProcessor&)>;

struct Played
{
    int note;
    float velocity; // the framework's 0 to 1
};

constexpr int noteC4 = 60;
inline float midiVelocity (int v)
{
    return (float) v / 127.0f;
}

// The C-E-G-B chord from C4 that the bank is levelled with.
inline std::vector<Played> chordC4 (float velocity)
{
    return { { 60, velocity }, { 64, velocity }, { 67, velocity }, { 71, velocity } };
}

inline double decibels (double gain)
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

// Notes struck together, held for `hold` seconds and rendered `tail` seconds beyond, in
// 256-sample blocks. The program's impulse responses are loaded and its effects settled before
// the first note, which comes `wait` seconds after that (free-running LFOs move meanwhile).
inline juce::AudioBuffer<float> playProgram (const ProgramLoader& load, double rate, const std::vector<Played>& notes, double hold,
                                             double tail, double wait = 0.0)
{
    constexpr int blockSize = 256;
    auto processor = std::make_unique<BrisquellAudioProcessor>();
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    load (*processor);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto run = [&] (int samples, juce::AudioBuffer<float>* out, juce::int64 noteOff) {
        for (int done = 0; done < samples; done += blockSize)
        {
            const auto n = std::min (blockSize, samples - done);
            block.setSize (2, n, false, false, true);
            block.clear();
            midi.clear();
            if (out != nullptr && done == 0)
                for (const auto& p : notes)
                    midi.addEvent (juce::MidiMessage::noteOn (1, p.note, p.velocity), 0);
            if (out != nullptr && noteOff >= done && noteOff < done + n)
                for (const auto& p : notes)
                    midi.addEvent (juce::MidiMessage::noteOff (1, p.note), (int) (noteOff - done));
            processor->processBlock (block, midi);
            if (out != nullptr)
                for (int c = 0; c < 2; ++c)
                    out->copyFrom (c, done, block, c, 0, n);
        }
    };
    run (blockSize, nullptr, -1);
    processor->busChain.finishLoading();
    processor->masterChain.finishLoading();
    run ((int) ((0.3 + wait) * rate), nullptr, -1);

    const auto length = (int) ((hold + tail) * rate);
    juce::AudioBuffer<float> out (2, length);
    run (length, &out, (juce::int64) (hold * rate));
    return out;
}

// The level of the note's own frequency against the strongest component of the held sound, in
// dB (0 when the fundamental is the strongest): a Hann-windowed spectrum of the held part, the
// fundamental taken as the largest bin within a quarter tone of the key.
inline double fundamentalAgainstStrongest (const juce::AudioBuffer<float>& b, double rate, int note, double hold)
{
    std::vector<float> x;
    const auto length = std::min (b.getNumSamples(), (int) (hold * rate));
    for (int i = 0; i < length; ++i)
        x.push_back (0.5f * (b.getSample (0, i) + b.getSample (1, i)));
    int fftSize = 0;
    const auto magnitudes = fftMagnitudes (x.data(), (int) x.size(), fftSize);
    const auto bin = rate / fftSize;
    const auto f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    double fundamental = 0.0, strongest = 0.0;
    for (size_t k = 1; k < magnitudes.size(); ++k)
    {
        const auto f = k * bin;
        if (f >= 20.0 && f <= 20000.0)
            strongest = std::max (strongest, magnitudes[k]);
        if (std::abs (std::log2 (f / f0)) <= 0.5 / 12.0)
            fundamental = std::max (fundamental, magnitudes[k]);
    }
    return strongest > 0.0 ? decibels (fundamental / strongest) : 0.0;
}

// The figures a sound designer levels a bank with.
struct ProgramFigures
{
    static constexpr std::array<double, 3> rates { 44100.0, 48000.0, 96000.0 };
    static constexpr std::array<int, 3> registerNotes { 36, 60, 84 };             // C2, C4, C6
    static constexpr std::array<int, 5> partialNotes { 36, 48, 60, 72, 84 };      // C2 to C6
    static constexpr std::array<int, 7> peakNotes { 24, 36, 48, 60, 72, 84, 96 }; // C1 to C7

    double chordLoudness = 0.0;                                  // C-E-G-B at C4, velocity 100, LUFS
    double singleLoudness = 0.0;                                 // C4, velocity 100, LUFS
    std::array<double, 3> chordTruePeak {};                      // velocity 127 chord per rate, dBFS
    std::array<double, 3> singleTruePeak {};                     // loudest velocity 127 note C1 to C7 per rate, dBFS
    std::array<int, 3> loudestNote {};                           // which note that was
    std::array<double, 3> registerLoudness {};                   // C2, C4, C6 at velocity 100, LUFS
    std::array<double, 5> fundamental {};                        // C2 to C6: fundamental against strongest, dB
    double velocity1 = 0.0, velocity40 = 0.0, velocity127 = 0.0; // C4, LUFS

    // The chord's touch: a player who strikes harder always hears more.
    static constexpr std::array<int, 5> chordVelocities { 40, 100, 110, 120, 127 };
    std::array<double, 5> chordByVelocity {}; // C-E-G-B at C4, LUFS
    // Noise sources differ from instance to instance: noise ringing a long resonance was read
    // up to 0.3 LU apart on two instances of one program, which is what a step between two
    // velocities may seem to lose without any loss (a listener hears nothing below 1 LU).
    static constexpr double repeatability = 0.3;
    // The velocity 100 chord begun at each of Protocol::startTimes, LUFS: measured only for a
    // program with a free-running LFO, the one thing that makes a sound depend on when it is played.
    std::vector<double> chordAtStart;

    double registerSpread() const
    {
        const auto [lo, hi] = std::minmax_element (registerLoudness.begin(), registerLoudness.end());
        return *hi - *lo;
    }
    double weakestFundamental() const { return *std::min_element (fundamental.begin(), fundamental.end()); }
    double chordTouch() const { return chordByVelocity.back() - chordByVelocity.front(); }
    // The largest drop in loudness from one chord velocity to the next from 100 up, in LU (0 when
    // it only grows).
    double chordLoudnessDrop() const
    {
        double drop = 0.0;
        for (size_t i = 2; i < chordByVelocity.size(); ++i)
            drop = std::max (drop, chordByVelocity[i - 1] - chordByVelocity[i]);
        return drop;
    }
};

struct Protocol
{
    double hold = 3.0; // long enough for the slowest swell to arrive
    double tail = 1.5;
    // True peaks at 44.1 and 96 kHz: of every note as at 48 kHz, of the chord and the note
    // loudest at 48 kHz only (a level that moves with the rate moves every note), or none.
    enum class OtherRates { everyNote, loudestNote, none };
    OtherRates otherRates = OtherRates::everyNote;
    // Seconds after loading at which the chord is started again. The slowest factory LFO turns
    // in 14.3 s and the fastest free one in 2.7 s; steps of 2.5 s over 15 s meet the slow ones
    // at seven phases spread over their whole cycle, and a chord heard for 4.5 s averages the
    // fast ones.
    std::vector<double> startTimes { 0.0, 2.5, 5.0, 7.5, 10.0, 12.5, 15.0 };
};

// Whether a loaded program has a modulation slot running as an LFO on a target: its sound then
// depends on when a note comes, since the LFO runs from preparation whether notes sound or not.
inline bool hasRunningLfo (BrisquellAudioProcessor& processor)
{
    for (int k = 0;; ++k)
    {
        const auto prefix = "mod" + juce::String (k);
        const auto* target = processor.apvts.getRawParameterValue (prefix + "_target");
        if (target == nullptr)
            return false;
        if (target->load() >= 1.0f && processor.apvts.getRawParameterValue (prefix + "_type")->load() < 1.0f
            && processor.apvts.getRawParameterValue (prefix + "_depth")->load() != 0.0f)
            return true;
    }
}

inline ProgramFigures measureProgram (const ProgramLoader& load, const Protocol& protocol = {})
{
    ProgramFigures f;
    const auto play = [&] (double rate, std::vector<Played> notes) {
        return playProgram (load, rate, notes, protocol.hold, protocol.tail);
    };
    const auto chord = chordC4;
    constexpr double main = 48000.0;

    for (size_t i = 0; i + 1 < f.chordVelocities.size(); ++i)
        f.chordByVelocity[i] = integratedLoudness (play (main, chord (midiVelocity (f.chordVelocities[i]))), main);
    f.chordLoudness = f.chordByVelocity[1];
    {
        BrisquellAudioProcessor probe;
        load (probe);
        if (hasRunningLfo (probe))
            for (auto start : protocol.startTimes)
                f.chordAtStart.push_back (
                    integratedLoudness (playProgram (load, main, chord (midiVelocity (100)), protocol.hold, protocol.tail, start), main));
    }
    for (size_t i = 0; i < f.partialNotes.size(); ++i)
    {
        const auto note = f.partialNotes[i];
        const auto out = play (main, { { note, midiVelocity (100) } });
        f.fundamental[i] = fundamentalAgainstStrongest (out, main, note, protocol.hold);
        for (size_t r = 0; r < f.registerNotes.size(); ++r)
            if (f.registerNotes[r] == note)
                f.registerLoudness[r] = integratedLoudness (out, main);
        if (note == noteC4)
            f.singleLoudness = integratedLoudness (out, main);
    }
    f.velocity1 = integratedLoudness (play (main, { { noteC4, midiVelocity (1) } }), main);
    f.velocity40 = integratedLoudness (play (main, { { noteC4, midiVelocity (40) } }), main);

    // 48 kHz first: its loudest note is the one the other rates may stop at.
    for (const size_t r : { (size_t) 1, (size_t) 0, (size_t) 2 })
    {
        const auto rate = f.rates[r];
        if (protocol.otherRates == Protocol::OtherRates::none && rate != main)
        {
            f.chordTruePeak[r] = f.singleTruePeak[r] = -std::numeric_limits<double>::infinity();
            continue;
        }
        {
            const auto loudest = play (rate, chord (1.0f));
            f.chordTruePeak[r] = decibels (truePeak (loudest));
            if (rate == main)
                f.chordByVelocity.back() = integratedLoudness (loudest, main);
        }
        f.singleTruePeak[r] = -std::numeric_limits<double>::infinity();
        for (auto note : f.peakNotes)
        {
            if (rate != main && protocol.otherRates == Protocol::OtherRates::loudestNote && note != f.loudestNote[1])
                continue;
            const auto out = play (rate, { { note, 1.0f } });
            const auto peak = decibels (truePeak (out));
            if (peak > f.singleTruePeak[r])
            {
                f.singleTruePeak[r] = peak;
                f.loudestNote[r] = note;
            }
            if (rate == main && note == noteC4)
                f.velocity127 = integratedLoudness (out, main);
        }
    }
    return f;
}
} // namespace measure
