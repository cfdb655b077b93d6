// Sound-design aid: plays a preset description (resources/presets/<Name>.txt) on a real
// processor at 48 kHz and reports what a listener would check: level, onset, tail, pitch
// tracking and cost; it writes the phrase as a WAV file next to the report.
//
//   BrisquellPresetAudition layout                       every parameter of the live layout
//   BrisquellPresetAudition render <out dir> <txt>...    one report line and WAV per preset
//   BrisquellPresetAudition partials <txt> <MIDI note>   the strongest components of one note
//   BrisquellPresetAudition touch <txt>                  chord and C4 loudness and true peak
//                                                        from velocity 1 to 127
//   BrisquellPresetAudition starts <txt>                 the chord's loudness started 0 to 15 s
//                                                        after loading
//   BrisquellPresetAudition measure [-jN] [-48] <txt>... the bank's table: loudness, true peak,
//                                                        register, fundamental, touch of notes
//                                                        and chords, and the chord's loudness
//                                                        by start time under a running LFO,
//                                                        with N programs at a time (-48: true
//                                                        peaks at 48 kHz only, for quick turns)

#include "ProgramMeasure.h"
#include "engine/BrisquellAudioProcessor.h"
#include "tools/PresetText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <utility>

namespace
{
// Every mode renders at this rate in blocks of this size.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Reads each text value as a choice name, "on"/"off" or a number in plain units, then sets it in
// normalised form. A bad line is reported with its line number and skipped while the rest are
// still applied; the result is false if any line was skipped.
bool applySettings (BrisquellAudioProcessor& processor, const std::vector<presettext::Setting>& settings)
{
    bool ok = true;
    for (const auto& s : settings)
    {
        auto* parameter = processor.apvts.getParameter (s.id);
        if (parameter == nullptr)
        {
            std::cerr << "line " << s.line << ": unknown parameter " << s.id << "\n";
            ok = false;
            continue;
        }
        float value = 0.0f;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            // The text has to equal a choice name exactly; its index becomes the plain value.
            const auto index = choice->choices.indexOf (juce::String (s.value));
            if (index < 0)
            {
                std::cerr << "line " << s.line << ": " << s.id << " has no choice \"" << s.value << "\"\n";
                ok = false;
                continue;
            }
            value = (float) index;
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            if (s.value != "on" && s.value != "off")
            {
                std::cerr << "line " << s.line << ": " << s.id << " is on or off\n";
                ok = false;
                continue;
            }
            value = s.value == "on" ? 1.0f : 0.0f;
        }
        else
        {
            double number = 0.0;
            const auto& range = parameter->getNormalisableRange();
            // The range check is in plain units. For example, a range of 0 to 1000 rejects 1200
            // even though it parses as a number.
            if (! presettext::parseNumber (s.value, number) || number < range.start || number > range.end)
            {
                std::cerr << "line " << s.line << ": " << s.id << " = " << s.value << " is not a number in " << range.start << " to "
                          << range.end << "\n";
                ok = false;
                continue;
            }
            value = (float) number;
        }
        // Converts the plain value (a choice index, 0/1, or the number) to the 0 to 1 form the
        // parameter stores.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return ok;
}

// on and off are in seconds from the start of the rendering.
struct Note
{
    double on, off;
    int note;
    float velocity;
};

// Renders seconds of audio in blocks, placing each event at its sample offset within the block
// that holds it. cpuSeconds receives only the time spent inside processBlock.
juce::AudioBuffer<float> play (BrisquellAudioProcessor& processor, const std::vector<Note>& notes, double seconds,
                               double* cpuSeconds = nullptr)
{
    const auto total = (int) (seconds * rate);
    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double spent = 0.0;
    for (int start = 0; start < total; start += blockSize)
    {
        // The last block is shorter. For example, 0.01 s is 480 samples, rendered as blocks of 256
        // and 224.
        const auto n = std::min (blockSize, total - start);
        midi.clear();
        for (const auto& note : notes)
        {
            // For example, a note-on at 0.7 s is sample 33600, which falls in the block starting
            // at 33536 at offset 64. An off time past the end of the rendering is never sent, so
            // the note stays held.
            const auto on = (int) (note.on * rate), off = (int) (note.off * rate);
            if (on >= start && on < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, note.note, note.velocity), on - start);
            if (off >= start && off < start + n)
                midi.addEvent (juce::MidiMessage::noteOff (1, note.note), off - start);
        }
        // Shrinks the final block without reallocating: existing content is not kept, the extra
        // space is not cleared, and the memory is reused.
        block.setSize (2, n, false, false, true);
        block.clear();
        const auto t0 = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        spent += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);
    }
    if (cpuSeconds != nullptr)
        *cpuSeconds = spent;
    return out;
}

// ok reports whether every setting applied. The processor is returned either way, and callers
// decide what to do with ok.
std::unique_ptr<BrisquellAudioProcessor> makeProcessor (const std::vector<presettext::Setting>& settings, bool& ok)
{
    // As a host meets a program: chosen on a running instrument.
    auto processor = std::make_unique<BrisquellAudioProcessor>();
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    ok = applySettings (*processor, settings);
    // 10 ms of silence, which is two blocks, is rendered after the settings and before the loads
    // are completed.
    play (*processor, {}, 0.01);
    // Impulse responses are built on their own thread; hear the program's rooms at once.
    processor->busChain.finishLoading();
    processor->masterChain.finishLoading();
    // A further 0.3 s of silence is rendered and discarded, so the measured output starts after
    // it.
    play (*processor, {}, 0.3);
    return processor;
}

double db (double x)
{
    // The floor makes silence read as -240 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (x, 1.0e-12));
}

// Looks across every channel. from and to are clamped to the buffer, so a window running past the
// end is allowed.
double peakOf (const juce::AudioBuffer<float>& b, int from, int to)
{
    double p = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = std::max (0, from); i < std::min (to, b.getNumSamples()); ++i)
            p = std::max (p, (double) std::abs (b.getSample (c, i)));
    return p;
}

// Strongest spectral peak between 30 Hz and 1.5 kHz of one channel, refined by parabolic fit.
double strongestLowPeak (const juce::AudioBuffer<float>& b, int from, int length)
{
    // A 65536-point transform gives 48000 / 65536 ≈ 0.73 Hz per bin. The array is twice the size
    // because the frequency-only transform works in place over 2 × size floats.
    constexpr int order = 16, size = 1 << order;
    std::vector<float> data (2 * size, 0.0f);
    // Analyses at most size samples with a Hann window over the mono average of channels 0 and 1;
    // from + length has to lie inside the buffer.
    length = std::min (length, size);
    for (int i = 0; i < length; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1));
        data[(size_t) i] = (float) (w * 0.5 * (b.getSample (0, from + i) + b.getSample (1, from + i)));
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    const auto binHz = rate / size;
    // Searches bins from about 40 (30 Hz) to below about 2048 (1.5 kHz).
    int best = (int) (30.0 / binHz);
    for (int k = best; k < (int) (1500.0 / binHz); ++k)
        if (data[(size_t) k] > data[(size_t) best])
            best = k;
    // A parabola through the peak bin and its two neighbours gives a fractional bin offset, which
    // for a local maximum lies within ±0.5.
    const double a = data[(size_t) best - 1], m = data[(size_t) best], c = data[(size_t) best + 1];
    const auto offset = 0.5 * (a - c) / (a - 2.0 * m + c);
    return (best + offset) * binHz;
}

// Octave-band levels in dB of the whole phrase, a coarse fingerprint of the spectrum.
std::string bands (const juce::AudioBuffer<float>& b)
{
    // Uses Hann-windowed 32768-point frames with 50 % overlap. Frames that would run past the end
    // are skipped, so a buffer shorter than one frame adds nothing.
    constexpr int order = 15, size = 1 << order;
    std::vector<double> energy (10, 0.0);
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size);
    for (int start = 0; start + size <= b.getNumSamples(); start += size / 2)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = (float) ((0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (size - 1))) * 0.5
                                        * (b.getSample (0, start + i) + b.getSample (1, start + i)));
        fft.performFrequencyOnlyForwardTransform (data.data());
        for (int k = 1; k < size / 2; ++k)
        {
            const auto f = k * rate / size;
            // Octaves start at 31.25 Hz. For example, 1000 Hz gives log2(32) = 5, band 5. Bins
            // below 31.25 Hz give a negative band and are dropped.
            const auto band = (int) std::floor (std::log2 (f / 31.25));
            if (band >= 0 && band < 10)
                energy[(size_t) band] += (double) data[(size_t) k] * data[(size_t) k];
        }
    }
    // Levels are relative to the loudest band, which reads 0. 10·log10 is used because the sums
    // are energies, not amplitudes.
    double top = 0.0;
    for (auto e : energy)
        top = std::max (top, e);
    std::string s;
    for (auto e : energy)
    {
        // Appended in two steps: GCC 12 warns falsely (-Wrestrict) on " " + std::string.
        s += ' ';
        s += std::to_string ((int) std::lround (10.0 * std::log10 (std::max (e, 1.0e-30) / top)));
    }
    return s;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& b)
{
    // The old file is deleted first because JUCE's FileOutputStream writes at the end of an
    // existing file.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // Writes 24-bit stereo; the writer takes ownership of the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

int render (const juce::File& outDir, const juce::String& path)
{
    std::vector<presettext::Setting> settings;
    std::string error;
    if (! presettext::parseFile (path.toStdString(), settings, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    const auto name = juce::File (path).getFileNameWithoutExtension();
    bool ok = true;

    // The phrase: a low note, a soft middle one, a loud high one over a soft fifth.
    const std::vector<Note> phrase { { 0.0, 0.6, 48, 1.0f }, { 0.7, 1.2, 60, 0.45f }, { 1.3, 2.1, 72, 0.95f }, { 1.3, 2.1, 67, 0.4f } };
    auto processor = makeProcessor (settings, ok);
    if (! ok)
        return 1;
    // Must match the latest off time in the phrase; 8 s of tail follow it.
    const auto lastOff = 2.1;
    auto out = play (*processor, phrase, lastOff + 8.0);
    writeWav (outDir.getChildFile (name + ".wav"), out);

    const auto peak = peakOf (out, 0, out.getNumSamples());
    // The onset is the first sample where either channel exceeds 0.003 (about -50 dBFS); it stays
    // -1 when none does.
    int onset = -1;
    for (int i = 0; i < out.getNumSamples() && onset < 0; ++i)
        if (std::abs (out.getSample (0, i)) > 0.003f || std::abs (out.getSample (1, i)) > 0.003f)
            onset = i;
    // Tail: the last 10 ms window after the final release that still exceeds -60 dBFS.
    const auto offSample = (int) (lastOff * rate);
    // Uses 480-sample (10 ms) windows. A window with a peak above 0.001 (-60 dB) moves the tail
    // end to the window's end. When nothing after the release is that loud, the tail reads 0.
    int lastLoud = offSample;
    for (int i = offSample; i < out.getNumSamples(); i += 480)
        if (peakOf (out, i, i + 480) > 0.001)
            lastLoud = i + 480;
    // The held level is measured on channel 0 only, over the first 2 s.
    const auto heldRms = out.getRMSLevel (0, 0, (int) (2.0 * rate));

    // Pitch: two single notes an octave apart.
    double pitch[2] {};
    // Each note gets a fresh processor. The analysis window runs from 0.1 to 1.4 s (62400 samples,
    // under the transform's cap).
    for (int k = 0; k < 2; ++k)
    {
        auto p = makeProcessor (settings, ok);
        const auto note = k == 0 ? 48 : 60;
        // play gets 1.5 s and the note's off is at exactly 1.5 s, so the note-off is never sent
        // and the note is held throughout.
        auto b = play (*p, { { 0.0, 1.5, note, 0.8f } }, 1.5);
        pitch[k] = strongestLowPeak (b, (int) (0.1 * rate), (int) (1.3 * rate));
    }

    // Cost: eight voices held.
    auto cpuProcessor = makeProcessor (settings, ok);
    std::vector<Note> chord;
    for (int i = 0; i < 8; ++i)
        chord.push_back ({ 0.0, 100.0, 36 + 5 * i, 0.8f });
    double cpu = 0.0;
    play (*cpuProcessor, chord, 4.0, &cpu);

    // The ratio is pitch[1] / pitch[0]; 2 means the strongest low peak moved by the octave between
    // C3 and C4.
    std::printf ("%-22s peak %6.1f dBFS  rms %6.1f  onset %5.1f ms  tail %5.2f s  pitch %7.2f %7.2f ratio %.4f  rtf %.3f  voices %d |%s\n",
                 name.toRawUTF8(), db (peak), db (heldRms), onset < 0 ? -1.0 : onset * 1000.0 / rate, (lastLoud - offSample) / rate,
                 pitch[0], pitch[1], pitch[1] / pitch[0], cpu / 4.0, processor->getSynth().getNumVoices(), bands (out).c_str());
    return 0;
}

bool readDescription (const juce::String& path, std::vector<presettext::Setting>& settings)
{
    std::string error;
    if (presettext::parseFile (path.toStdString(), settings, error))
        return true;
    std::cerr << error << "\n";
    return false;
}

// Reads the description at path and hands measureWith a loader that applies it to each fresh
// processor, with a flag that turns false when a setting does not fit the layout (each is
// reported as it is applied). 1 when the description cannot be read or a setting did not fit.
template <typename Measure>
int withDescription (const juce::String& path, Measure&& measureWith)
{
    std::vector<presettext::Setting> settings;
    if (! readDescription (path, settings))
        return 1;
    // The loader captures fits by reference and keeps it false once a setting fails. The
    // measurement sees it through a const reference as each processor is loaded, and only after
    // that can it check it.
    bool fits = true;
    const measure::ProgramLoader load = [&settings, &fits] (BrisquellAudioProcessor& p) { fits = applySettings (p, settings) && fits; };
    measureWith (load, std::as_const (fits));
    return fits ? 0 : 1;
}

// The strongest components of one held note at velocity 100, in dB under the strongest, with
// the note's harmonic number: what the table's fundamental figure comes from.
int partials (const juce::String& path, int note)
{
    // The note is played before fits is checked, so a description that does not fit still costs a
    // full rendering, but prints nothing.
    return withDescription (path, [note] (const measure::ProgramLoader& load, const bool& fits) {
        const auto out = measure::playProgram (load, rate, { { note, measure::midiVelocity (100) } }, 3.0, 0.0);
        if (! fits)
            return;
        std::vector<float> x;
        for (int i = 0; i < out.getNumSamples(); ++i)
            x.push_back (0.5f * (out.getSample (0, i) + out.getSample (1, i)));
        int fftSize = 0;
        const auto magnitudes = measure::fftMagnitudes (x.data(), (int) x.size(), fftSize);
        std::vector<std::pair<double, double>> peaks; // magnitude, frequency
        // Peaks are local maxima at 20 Hz or above. The strict left test and the non-strict right
        // test count a flat top of two equal bins once, at its left bin.
        for (size_t k = 2; k + 1 < magnitudes.size(); ++k)
            if (magnitudes[k] > magnitudes[k - 1] && magnitudes[k] >= magnitudes[k + 1] && k * rate / fftSize >= 20.0)
                peaks.emplace_back (magnitudes[k], k * rate / fftSize);
        // Pairs compare by magnitude first, so this orders the peaks strongest first.
        std::sort (peaks.begin(), peaks.end(), std::greater<>());
        // Equal temperament with A4 = 440 Hz. For example, note 60 gives about 261.63 Hz, so the
        // "x" column is the harmonic number.
        const auto f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // Prints at most 16 peaks in dB under the first, which reads 0 dB.
        for (size_t i = 0; i < std::min<size_t> (peaks.size(), 16); ++i)
            std::printf ("%9.1f Hz  %6.2f x  %6.1f dB\n", peaks[i].second, peaks[i].second / f0,
                         measure::decibels (peaks[i].first / peaks[0].first));
    });
}

// The key's speed as a listener hears it: the C-E-G-B chord and the single C4 at a ladder of
// velocities, loudness and true peak.
int touch (const juce::String& path)
{
    return withDescription (path, [] (const measure::ProgramLoader& load, const bool&) {
        const measure::Protocol protocol;
        std::printf ("velocity  chord LUFS  dBTP   C4 LUFS  dBTP\n");
        for (int v : { 1, 20, 40, 60, 80, 100, 110, 120, 127 })
        {
            const auto velocity = measure::midiVelocity (v);
            const auto chord = measure::playProgram (load, rate, measure::chordC4 (velocity), protocol.hold, protocol.tail);
            const auto single = measure::playProgram (load, rate, { { measure::noteC4, velocity } }, protocol.hold, protocol.tail);
            std::printf ("%8d  %10.1f %5.1f  %8.1f %5.1f\n", v, measure::integratedLoudness (chord, rate),
                         measure::decibels (measure::truePeak (chord)), measure::integratedLoudness (single, rate),
                         measure::decibels (measure::truePeak (single)));
        }
    });
}

// The velocity 100 chord started a second apart after loading: what a running LFO does to it.
int starts (const juce::String& path)
{
    return withDescription (path, [] (const measure::ProgramLoader& load, const bool&) {
        const measure::Protocol protocol;
        const auto velocity = measure::midiVelocity (100);
        // The start time in seconds is passed as playProgram's last argument, so the LFO has run
        // that long when the chord begins.
        for (int start = 0; start <= 15; ++start)
            std::printf ("%4d s  %6.1f LUFS\n", start,
                         measure::integratedLoudness (
                             measure::playProgram (load, rate, measure::chordC4 (velocity), protocol.hold, protocol.tail, start), rate));
    });
}

// ---- The bank's table ------------------------------------------------------------------------

std::vector<double> fieldsOf (const measure::ProgramFigures& f)
{
    // Flattens the figures for the parent process. figuresOf must read them back in this exact
    // order, and the variable-length start list is preceded by its count.
    std::vector<double> v { f.chordLoudness, f.singleLoudness };
    for (size_t r = 0; r < f.rates.size(); ++r)
        v.insert (v.end(), { f.chordTruePeak[r], f.singleTruePeak[r], (double) f.loudestNote[r] });
    v.insert (v.end(), f.registerLoudness.begin(), f.registerLoudness.end());
    v.insert (v.end(), f.fundamental.begin(), f.fundamental.end());
    v.insert (v.end(), { f.velocity1, f.velocity40, f.velocity127 });
    v.insert (v.end(), f.chordByVelocity.begin(), f.chordByVelocity.end());
    v.push_back ((double) f.chordAtStart.size());
    v.insert (v.end(), f.chordAtStart.begin(), f.chordAtStart.end());
    return v;
}

// Assumes v came from fieldsOf in this same program. The fixed-size members are filled from their
// own sizes, and the start list from the stored count.
measure::ProgramFigures figuresOf (const std::vector<double>& v)
{
    measure::ProgramFigures f;
    size_t i = 0;
    f.chordLoudness = v[i++];
    f.singleLoudness = v[i++];
    for (size_t r = 0; r < f.rates.size(); ++r)
    {
        f.chordTruePeak[r] = v[i++];
        f.singleTruePeak[r] = v[i++];
        f.loudestNote[r] = (int) v[i++];
    }
    for (auto& x : f.registerLoudness)
        x = v[i++];
    for (auto& x : f.fundamental)
        x = v[i++];
    f.velocity1 = v[i++];
    f.velocity40 = v[i++];
    f.velocity127 = v[i++];
    for (auto& x : f.chordByVelocity)
        x = v[i++];
    const auto starts = (size_t) v[i++];
    f.chordAtStart.assign (v.begin() + (std::ptrdiff_t) i, v.begin() + (std::ptrdiff_t) (i + starts));
    return f;
}

// One program's figures as one line of numbers, for the parent process to collect.
int measureRow (const juce::String& path, bool allRates)
{
    // Prints "row" followed by the numbers; measureRows looks for "row " in the child's output.
    // Nothing is printed when a setting did not fit, so the parent counts that program as a
    // failure.
    return withDescription (path, [allRates] (const measure::ProgramLoader& load, const bool& fits) {
        measure::Protocol protocol;
        // measure-row measures every note at the other rates; measure-row-48 measures none at
        // them.
        protocol.otherRates = allRates ? measure::Protocol::OtherRates::everyNote : measure::Protocol::OtherRates::none;
        const auto figures = measure::measureProgram (load, protocol);
        if (! fits)
            return;
        std::cout << "row";
        for (auto x : fieldsOf (figures))
            std::cout << " " << x;
        std::cout << "\n";
    });
}

// MIDI 60 gives "C4" (60 % 12 = 0, 60 / 12 - 1 = 4).
std::string noteName (int note)
{
    static const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    char text[16];
    std::snprintf (text, sizeof text, "%s%d", names[note % 12], note / 12 - 1);
    return text;
}

// Runs every description in a process of its own, a few at a time: each program's row of
// figures, empty where its process gave none (counted in failures).
std::vector<std::vector<double>> measureRows (const juce::StringArray& paths, int jobs, bool allRates, int& failures)
{
    // The children run this same executable in the hidden measure-row mode.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::vector<std::unique_ptr<juce::ChildProcess>> running ((size_t) paths.size());
    std::vector<std::vector<double>> rows ((size_t) paths.size());
    int next = 0;
    // Launches the next description's child and does nothing once every description has started.
    const auto startNext = [&] {
        if (next >= paths.size())
            return;
        running[(size_t) next] = std::make_unique<juce::ChildProcess>();
        running[(size_t) next]->start (juce::StringArray { self, allRates ? "measure-row" : "measure-row-48", paths[next] },
                                       juce::ChildProcess::wantStdOut);
        ++next;
    };
    // jobs children start at once. Results are then read in path order; readAllProcessOutput waits
    // for each child to end, and that frees a slot for the next start.
    for (int j = 0; j < jobs; ++j)
        startNext();
    for (int i = 0; i < paths.size(); ++i)
    {
        const auto output = running[(size_t) i]->readAllProcessOutput();
        running[(size_t) i].reset();
        startNext();
        // Joining the lines finds "row " even when the child printed other text before it; only
        // the tokens after it are read.
        const auto line = juce::StringArray::fromLines (output).joinIntoString (" ");
        const auto at = line.indexOf ("row ");
        if (at < 0)
        {
            std::cerr << paths[i] << ": " << output << "\n";
            ++failures;
            continue;
        }
        for (const auto& t : juce::StringArray::fromTokens (line.substring (at + 4), " ", {}))
            if (t.isNotEmpty())
                rows[(size_t) i].push_back (t.getDoubleValue());
    }

    return rows;
}

// The goals a program's figures miss, as lines for the report.
void addMissedGoals (const measure::ProgramFigures& f, const std::string& name, size_t weakest, double median,
                     std::vector<std::string>& misses)
{
    const auto miss = [&] (const std::string& what) { misses.push_back (name + ": " + what); };
    char text[200];
    // The chord has to lie within ±3 LU of -16 LUFS; for example, -20.5 misses.
    if (std::abs (f.chordLoudness + 16.0) > 3.0)
        miss ((std::snprintf (text, sizeof text, "chord %.1f LUFS, not within 3 LU of -16", f.chordLoudness), text));
    // C4 is judged against the bank's median, not a fixed level.
    if (std::abs (f.singleLoudness - median) > 4.0)
        miss ((std::snprintf (text, sizeof text, "C4 %.1f LUFS, not within 4 LU of the median %.1f", f.singleLoudness, median), text));
    // A program misses when either the chord's or the single note's true peak exceeds -1 dBTP at
    // any rate.
    for (size_t r = 0; r < f.rates.size(); ++r)
        if (std::max (f.chordTruePeak[r], f.singleTruePeak[r]) > -1.0)
            miss ((std::snprintf (text, sizeof text, "true peak %.1f dBFS at %.1f kHz", std::max (f.chordTruePeak[r], f.singleTruePeak[r]),
                                  f.rates[r] / 1000.0),
                   text));
    if (f.registerSpread() > 18.0)
        miss ((std::snprintf (text, sizeof text, "C2/C4/C6 spread %.1f LU", f.registerSpread()), text));
    // weakest is the note whose fundamental lies furthest under its strongest partial.
    if (f.fundamental[weakest] < -12.0)
        miss ((std::snprintf (text, sizeof text, "fundamental %.1f dB under the strongest partial at %s", -f.fundamental[weakest],
                              noteName (f.partialNotes[weakest]).c_str()),
               text));
    if (f.velocity127 - f.velocity1 > 40.0)
        miss ((std::snprintf (text, sizeof text, "velocity 1 %.1f LU under 127", f.velocity127 - f.velocity1), text));
    if (f.velocity127 - f.velocity40 < 6.0)
        miss ((std::snprintf (text, sizeof text, "velocity 40 only %.1f LU under 127 (struck and plucked sounds need 6)",
                              f.velocity127 - f.velocity40),
               text));
    if (f.chordTouch() < 6.0)
        miss ((std::snprintf (text, sizeof text, "chord at velocity 40 only %.1f LU under 127 (struck and plucked sounds need 6)",
                              f.chordTouch()),
               text));
    // A drop counts only when it exceeds what the measurement repeats to.
    if (f.chordLoudnessDrop() > f.repeatability)
        miss (
            (std::snprintf (text, sizeof text, "chord %.1f LU quieter at a higher velocity (100/110/120/127: %.1f %.1f %.1f %.1f)",
                            f.chordLoudnessDrop(), f.chordByVelocity[1], f.chordByVelocity[2], f.chordByVelocity[3], f.chordByVelocity[4]),
             text));
    // Every start time is held to the same ±3 LU of -16 LUFS as the chord measured at once.
    for (size_t i = 0; i < f.chordAtStart.size(); ++i)
        if (std::abs (f.chordAtStart[i] + 16.0) > 3.0)
            miss ((std::snprintf (text, sizeof text, "chord %.1f LUFS when started %.1f s after loading", f.chordAtStart[i],
                                  measure::Protocol().startTimes[i]),
                   text));
}

// Measures every description and prints the table and the goals each program misses.
int measureBank (const juce::StringArray& paths, int jobs, bool allRates)
{
    int failures = 0;
    // Programs whose child gave no row come back empty, are skipped below and make the exit code
    // 1.
    const auto rows = measureRows (paths, jobs, allRates, failures);

    std::vector<double> singles;
    for (const auto& r : rows)
        if (! r.empty())
            singles.push_back (figuresOf (r).singleLoudness);
    std::sort (singles.begin(), singles.end());
    // For an odd count this is the middle value; for an even count, the mean of the two middle
    // ones. For example, -18, -17, -15 and -14 give -16. It is 0 when no row came back.
    const auto median = singles.empty()           ? 0.0
                        : singles.size() % 2 == 1 ? singles[singles.size() / 2]
                                                  : 0.5 * (singles[singles.size() / 2 - 1] + singles[singles.size() / 2]);

    std::printf ("48 kHz unless named; LUFS integrated (BS.1770), true peak 4x oversampled; chord C-E-G-B at C4, "
                 "notes held 3 s and heard 1.5 s after\n");
    std::printf ("%-22s %6s %6s | %-20s | %-20s %-9s | %6s %6s %6s %5s | %6s %4s | %6s %6s | %-27s | %-13s\n", "", "chord", "C4",
                 "tp chord 127", "tp note 127 C1-C7", "", "C2", "C4", "C6", "", "fund.", "", "1:127", "40:127", "chord by velocity",
                 "chord by start");
    std::printf ("%-22s %6s %6s | %6s %6s %6s | %6s %6s %6s %-9s | %6s %6s %6s %5s | %6s %4s | %6s %6s | %5s %5s %5s %5s %5s | %6s %6s\n",
                 "program", "v100", "v100", "44.1", "48", "96", "44.1", "48", "96", "at", "v100", "v100", "v100", "sprd", "worst", "at",
                 "LU", "LU", "40", "110", "120", "127", "40:127", "lowest", "highest");
    std::vector<std::string> misses;
    for (int i = 0; i < paths.size(); ++i)
    {
        if (rows[(size_t) i].empty())
            continue;
        const auto f = figuresOf (rows[(size_t) i]);
        const auto name = juce::File (paths[i]).getFileNameWithoutExtension().toStdString();
        // The index of the lowest (most negative) fundamental figure.
        const auto weakest = (size_t) (std::min_element (f.fundamental.begin(), f.fundamental.end()) - f.fundamental.begin());
        std::string at;
        for (size_t r = 0; r < f.rates.size(); ++r)
        {
            if (r > 0)
                at += "/";
            at += noteName (f.loudestNote[r]);
        }
        // Dashes keep the column aligned when the program has no start figures.
        std::string starts = "     -      -";
        if (! f.chordAtStart.empty())
        {
            const auto [lo, hi] = std::minmax_element (f.chordAtStart.begin(), f.chordAtStart.end());
            char text[32];
            std::snprintf (text, sizeof text, "%6.1f %6.1f", *lo, *hi);
            starts = text;
        }
        std::printf ("%-22s %6.1f %6.1f | %6.1f %6.1f %6.1f | %6.1f %6.1f %6.1f %-9s | %6.1f %6.1f %6.1f %5.1f | %6.1f %4s | %6.1f %6.1f "
                     "| %5.1f %5.1f %5.1f %5.1f %5.1f | %s\n",
                     name.c_str(), f.chordLoudness, f.singleLoudness, f.chordTruePeak[0], f.chordTruePeak[1], f.chordTruePeak[2],
                     f.singleTruePeak[0], f.singleTruePeak[1], f.singleTruePeak[2], at.c_str(), f.registerLoudness[0],
                     f.registerLoudness[1], f.registerLoudness[2], f.registerSpread(), f.fundamental[weakest],
                     noteName (f.partialNotes[weakest]).c_str(), f.velocity127 - f.velocity1, f.velocity127 - f.velocity40,
                     f.chordByVelocity[0], f.chordByVelocity[2], f.chordByVelocity[3], f.chordByVelocity[4], f.chordTouch(),
                     starts.c_str());

        addMissedGoals (f, name, weakest, median, misses);
    }
    std::printf ("median C4 %.1f LUFS\n", median);
    for (const auto& m : misses)
        std::printf ("  %s\n", m.c_str());
    return failures == 0 ? 0 : 1;
}

void dumpLayout()
{
    BrisquellAudioProcessor processor;
    for (auto* p : processor.getParameters())
    {
        // Every parameter is read through the ranged base class.
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto& range = r->getNormalisableRange();
        juce::String kind = dynamic_cast<juce::AudioParameterChoice*> (p) ? "choice"
                            : dynamic_cast<juce::AudioParameterBool*> (p) ? "bool"
                            : dynamic_cast<juce::AudioParameterInt*> (p)  ? "int"
                                                                          : "float";
        auto line = r->getParameterID() + " | " + r->getName (100) + " | " + kind + " | " + juce::String (range.start) + ".."
                    + juce::String (range.end) + " step " + juce::String (range.interval) + " skew " + juce::String (range.skew)
                    + " | default " + juce::String (r->convertFrom0to1 (r->getDefaultValue()));
        if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (p))
            line += " | " + (c->choices.size() > 30 ? juce::String (c->choices.size()) + " choices" : c->choices.joinIntoString (", "));
        std::cout << line << "\n";
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc >= 2 && juce::String (argv[1]) == "layout")
    {
        dumpLayout();
        return 0;
    }
    if (argc >= 4 && juce::String (argv[1]) == "render")
    {
        // The output directory is relative to the working directory and is created when missing.
        const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        outDir.createDirectory();
        int failures = 0;
        for (int i = 3; i < argc; ++i)
            failures += render (outDir, argv[i]);
        return failures == 0 ? 0 : 1;
    }
    if (argc == 4 && juce::String (argv[1]) == "partials")
        return partials (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName(),
                         juce::String (argv[3]).getIntValue());
    if (argc == 3 && juce::String (argv[1]) == "touch")
        return touch (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName());
    if (argc == 3 && juce::String (argv[1]) == "starts")
        return starts (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName());
    // This is the child mode that measureRows starts. "measure-row-48" also matches startsWith, so
    // only the exact "measure-row" measures every rate.
    if (argc == 3 && juce::String (argv[1]).startsWith ("measure-row"))
        return measureRow (argv[2], juce::String (argv[1]) == "measure-row");
    if (argc >= 3 && juce::String (argv[1]) == "measure")
    {
        juce::StringArray paths;
        int jobs = 1;
        bool allRates = true;
        // Flags may sit anywhere among the paths. "-j" with no number, or with a number below 1,
        // gives one job.
        for (int i = 2; i < argc; ++i)
        {
            const juce::String a (argv[i]);
            if (a == "-48")
                allRates = false;
            else if (a.startsWith ("-j"))
                jobs = std::max (1, a.substring (2).getIntValue());
            else
                paths.add (juce::File::getCurrentWorkingDirectory().getChildFile (a).getFullPathName());
        }
        return measureBank (paths, jobs, allRates);
    }
    std::cerr
        << "usage: BrisquellPresetAudition layout | render <out dir> <preset.txt>... | partials <preset.txt> <note> | touch <preset.txt> | "
           "starts <preset.txt> | measure [-jN] [-48] <preset.txt>...\n";
    return 2;
}
