/*
 * A voice renders four source slots into a four-row resonator feedback matrix and mixes the rows
 * into its stereo output, send and bus buffers. prepareBlock runs once per host block, storing the
 * shared buffers and running the per-block checks for active voices. renderNextBlock then renders
 * one or two segments: while a stolen voice fades, the old sound is crossfaded out over fadeLength
 * samples, after which the waiting note begins. Each segment renders the sources, wires pointers
 * into a RowStretch, and renders rows either a whole stretch at a time or entirely sample by
 * sample. A declick offset carries the last output into each new note and decays away.
 */
#include "engine/SynthVoice.h"

#include "core/EngineMath.h"
#include "engine/SynthSound.h"
#include "modules/resonators/ModalResonator.h"

SynthVoice::SynthVoice() = default;

bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    // Only SynthSound objects are accepted; the allocator skips this voice for any other sound.
    return dynamic_cast<SynthSound*> (sound) != nullptr;
}

void SynthVoice::prepare (double newSampleRate, int newBlockSize, juce::AudioProcessorValueTreeState& tree)
{
    sampleRate = newSampleRate;
    // Every module is prepared for a single channel; stereo exists only in voiceOutput.
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) newBlockSize, 1 };

    for (auto& slot : sourceSlots)
        for (auto& source : slot.sources)
        {
            source->prepare (spec);
            source->envelope.reset(); // a new note attacks from silence, not from the cut one's level
        }
    for (auto& slot : resonatorSlots)
        slot.prepare (spec);
    matrix.prepare (spec);

    // Eight gain lanes: envelopes in rows 0-3 and levels in rows 4-7, as renderSources writes
    // them.
    sourceChannels.setSize (4, newBlockSize, false, true, false);
    sourceGains.setSize (8, newBlockSize, false, true, false);
    voiceOutput.setSize (2, newBlockSize, false, true, false);
    // One extra sample per row: index 0 holds the previous stretch's last output, so any reader of
    // a row hears it one sample late.
    rowSignals.setSize (4, newBlockSize + 1, false, true, false);
    // Stands in for any unconnected column; nothing writes to it after this clear, so it stays
    // zero.
    silentColumn.setSize (1, newBlockSize, false, true, false);
    silentColumn.clear();
    voiceModEngine.setSampleRate (newSampleRate);

    // One-pole decay with a 2.5 ms time constant: at 48 kHz, exp(-1/120) ≈ 0.9917 per sample.
    declickCoefficient = (float) std::exp (-1.0 / (0.0025 * newSampleRate));
    // A 5 ms crossfade, 240 samples at 48 kHz, kept at 1 or more so the step in writeOutput stays
    // finite.
    fadeLength = juce::jmax (1, (int) (0.005 * newSampleRate));
    fadeRemaining = 0;
    // Preparing ends every note at once and clears the voice: its next note starts from
    // silence, with nothing to fade and no offset left from the sound that was cut.
    fadePending = false;
    audible = false;
    lastOutput[0] = lastOutput[1] = 0.0f;
    declickOffset[0] = declickOffset[1] = 0.0f;
    prepared = true;

    // The voice's own copies of the modulatable parameters; its modules bind to them
    // through this lookup, everything else stays shared.
    ParamSource source (&tree);
    // The copies must exist before the slots bind below, because the lookup hands out the voice's
    // copies.
    voiceModEngine.buildCopies (tree, source);
    // These prefixes match what slotPrefix gives: "src0" to "src3" and "res0" to "res3".
    for (int i = 0; i < 4; ++i)
    {
        sourceSlots[(size_t) i].assignParameters (source, "src" + juce::String (i));
        resonatorSlots[(size_t) i].assignParameters (source, "res" + juce::String (i));
    }
    matrix.assignParameters (source);

    // When this stays null, glide and beginNote treat portamento as off.
    portamentoValue = tree.getRawParameterValue ("portamento");
}

void SynthVoice::prepareBlock (const BlockBuffers& blockBuffers, int numSamples, bool globallyModulated)
{
    // Kept for every segment of this block, including a note that beginNote starts mid-block.
    buffers = blockBuffers;
    blockSize = numSamples;
    // Idle voices skip the checks; beginNote catches up if a note starts later in this block.
    checkedThisBlock = isVoiceActive();
    if (! checkedThisBlock)
        return;

    voiceModEngine.process (numSamples);
    glide (numSamples);
    checkSources();
    for (auto& slot : resonatorSlots)
        slot.checkParameters();
    // The flag tells the matrix whether global or per-voice modulation may have moved its values
    // this block.
    matrix.checkParameters (globallyModulated || voiceModEngine.copiesMayHaveMoved());
}

void SynthVoice::checkSources()
{
    for (auto& slot : sourceSlots)
        slot.checkParameters();
}

void SynthVoice::glide (int numSamples)
{
    auto c = currentFrequency;
    const auto t = targetFrequency;
    // Already at pitch: a steady note costs no exp or log.
    if (brisquell::approximatelyEqual (c, t))
        return;

    const auto milliseconds = portamentoValue != nullptr ? portamentoValue->load() : 0.0f;
    // Portamento under 1 ms jumps straight to the target.
    if (milliseconds < 1.0f)
        c = t;
    else
    {
        // The glide runs in log frequency, so equal times cover equal intervals, and a is the
        // share of the distance left after this block. Example: 480 samples at 48 kHz with 100 ms
        // gives a = exp(-0.1) ≈ 0.905, so from 220 toward 440 Hz the pitch reaches about 235 Hz.
        const auto a = std::exp (-((double) numSamples / sampleRate) / (milliseconds * 0.001));
        const auto logC = std::log ((double) c);
        const auto logT = std::log ((double) t);
        c = (float) std::exp (logC + (logT - logC) * (1.0 - a));
        // Snaps to the target once within 0.0001 in natural log (about 0.0017 semitones), so the
        // next block's approximatelyEqual ends the glide.
        if (std::abs (logT - std::log ((double) c)) < 0.0001)
            c = t;
    }

    currentFrequency = c;
    // The frequency moves once per block, in steps, and reaches every source instance and slot,
    // selected or not.
    setFrequencyEverywhere (c);
}

void SynthVoice::setFrequencyEverywhere (float hz)
{
    for (auto& slot : sourceSlots)
        for (auto& source : slot.sources)
            source->setNoteFrequency (hz);
    for (auto& slot : resonatorSlots)
        slot.noteFrequency = hz;
}

void SynthVoice::startNote (int midiNote, float velocity, juce::SynthesiserSound*, int)
{
    pendingRelease = false;
    // audible comes from the last rendered block; a voice still sounding is faded out first
    // instead of being cut.
    if (audible)
    {
        // Only the newest waiting note is kept: a second steal during the fade replaces it.
        pendingNote = midiNote;
        pendingVelocity = velocity;
        fadePending = true;
        // A note that steals the voice while it still fades out continues that fade from
        // the gain it has reached: starting again at 1 would bring the old sound back.
        if (fadeRemaining <= 0)
        {
            fadeRemaining = fadeLength;
            crossfadeGain = 1.0f;
        }
        return;
    }
    // A silent voice starts the note at once.
    beginNote (midiNote, velocity);
}

void SynthVoice::beginNote (int midiNote, float velocity)
{
    fadeRemaining = 0;
    targetFrequency = noteToFrequency (midiNote);
    // Glides only if this voice has played before and portamento is at least 1 ms, so a voice's
    // first note starts at pitch.
    const auto glides = portamentoValue != nullptr && hasPlayed && portamentoValue->load() >= 1.0f;
    if (! glides)
        currentFrequency = targetFrequency;
    hasPlayed = true;

    // A voice that was idle when the block began missed the per-block checks.
    if (! checkedThisBlock)
    {
        // Uses prepareBlock's blockSize, the whole block, even though the note starts partway
        // through it.
        voiceModEngine.process (blockSize);
        checkSources();
        matrix.checkParameters();
        checkedThisBlock = true;
    }

    for (auto& slot : sourceSlots)
        for (auto& source : slot.sources)
            source->setNoteFrequency (currentFrequency);

    // The new note starts from where the last output stopped; writeOutput decays this offset
    // toward zero, hiding the jump.
    declickOffset[0] = lastOutput[0];
    declickOffset[1] = lastOutput[1];

    for (auto& slot : resonatorSlots)
        slot.noteFrequency = currentFrequency;

    for (auto& slot : sourceSlots)
        for (auto& source : slot.sources)
        {
            source->velocity = velocity;
            source->envelope.setParameters (source->envelopeParameters);
            source->envelope.noteOn();
            // Ramps start at their targets, so the first sample is not swept from the previous
            // note's values.
            source->smoothedLevel.setCurrentAndTargetValue (source->velocityScaledLevel());
            source->smoothedCutoff.setCurrentAndTargetValue (source->velocityScaledCutoff());
            source->smoothedResonance.setCurrentAndTargetValue (source->resonance);
            source->onNoteOn();
        }

    for (auto& slot : resonatorSlots)
    {
        for (auto& resonator : slot.resonators)
        {
            resonator->resetImpl();
            // Every resonator of each slot is reset, not only the selected one, so a later type
            // switch starts clean.
            resonator->gate = resonator->gateTarget = 1.0f;
        }
        // Cancels any level ramp still in flight.
        slot.levelGain.setCurrentAndTargetValue (slot.levelGain.getTargetValue());
    }

    matrix.reset();
    voiceModEngine.noteOn();
    // Runs after the resets, so the selected resonators take up the new note frequency set above.
    for (auto& slot : resonatorSlots)
        slot.checkParameters();
    // Restarts the 0.2 s silence count that frees the voice.
    silentSamples = 0;
}

void SynthVoice::silence()
{
    fadePending = false;
    pendingRelease = false;
    fadeRemaining = 0;
    for (auto& slot : sourceSlots)
        for (auto& source : slot.sources)
            source->envelope.reset();
    for (auto& slot : resonatorSlots)
        for (auto& resonator : slot.resonators)
            resonator->resetImpl();
    matrix.reset();
    lastOutput[0] = lastOutput[1] = 0.0f;
    declickOffset[0] = declickOffset[1] = 0.0f;
    silentSamples = 0;
    // Frees the voice at once with no tail; everything is zeroed, so its next note starts from
    // silence.
    clearCurrentNote();
}

void SynthVoice::releaseEnvelopes()
{
    for (auto& slot : sourceSlots)
        for (auto& source : slot.sources)
            source->envelope.noteOff();
    for (auto& slot : resonatorSlots)
        for (auto& resonator : slot.resonators)
            resonator->gateTarget = 0.0f;
    voiceModEngine.noteOff();
}

void SynthVoice::stopNote (float, bool allowTailOff)
{
    // A note-off for a note still waiting behind a fade: the old sound is already
    // released, so the waiting note is released as it begins, or dropped without tail.
    // Starting it regardless would hold it forever, since no further note-off comes.
    if (fadePending)
    {
        if (allowTailOff)
        {
            pendingRelease = true;
            return;
        }
        fadePending = false;
        pendingRelease = false;
        clearCurrentNote();
        return;
    }

    releaseEnvelopes();
    if (! allowTailOff)
        clearCurrentNote();
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // An unprepared voice has unsized buffers, so it renders nothing.
    if (! prepared || ! isVoiceActive())
        return;

    auto s = startSample;
    auto n = numSamples;
    float peak = 0.0f;

    if (fadePending)
    {
        // The fade can end mid-call. Example: with fadeRemaining 100 in a 256-sample call, 100
        // samples fade the old sound and 156 render the new note.
        const auto m = juce::jmin (fadeRemaining, n);
        peak = juce::jmax (0.0f, renderSegment (output, s, m, true));
        fadeRemaining -= m;
        if (fadeRemaining <= 0)
        {
            beginNote (pendingNote, pendingVelocity);
            fadePending = false;
            // A note-off that arrived during the fade is applied right after the note begins.
            if (pendingRelease)
            {
                pendingRelease = false;
                releaseEnvelopes();
            }
        }
        s += m;
        n -= m;
    }

    if (n > 0)
        peak = juce::jmax (peak, renderSegment (output, s, n, false));

    // Release rule: a running envelope of a selected source keeps the voice; otherwise it
    // is freed once its main mix stayed quiet for more than 0.2 s.
    for (auto& slot : sourceSlots)
        if (auto* source = slot.selected(); source != nullptr && source->envelope.isActive())
        {
            silentSamples = 0;
            audible = true;
            return;
        }

    // About -80 dB, taken on the loudest sample of either channel across both segments.
    if (peak > 0.0001f)
    {
        silentSamples = 0;
        audible = true;
    }
    else
    {
        // The count covers the whole call, crossfaded samples included.
        silentSamples += numSamples;
        audible = false;
    }

    // A voice whose next note still waits behind a fade is never freed.
    if (fadePending)
        return;
    // Example: at 48 kHz, more than 9600 quiet samples frees the voice.
    if (silentSamples > (int) (0.2 * sampleRate))
        clearCurrentNote();
}

bool SynthVoice::renderSource (Source& source, float* destination, float* envelope, float* level, int n)
{
    auto& work = source.renderBuffer;
    // Skips the clear when the buffer is already marked clear.
    if (! work.hasBeenCleared())
        work.clear (0, n);
    source.renderSource (work, 0, n);

    const auto* raw = work.getReadPointer (0);
    auto& filter = source.filter;
    // Setters are called only on change, because each one recomputes coefficients.
    const auto setFilter = [&filter] (float cutoff, float resonance) {
        if (filter.getCutoffFrequency() != cutoff)
            filter.setCutoffFrequency (cutoff);
        if (filter.getResonance() != resonance)
            filter.setResonance (resonance);
    };

    // Coefficients cost a tan(): only a moving ramp recomputes them per sample.
    const auto moving = source.smoothedCutoff.isSmoothing() || source.smoothedResonance.isSmoothing();
    // Steady settings: the filter is set once and only the envelope and level lanes are filled.
    // Returning true makes renderSources filter and mix this source later in filterSteadySources.
    if (! moving)
    {
        setFilter (source.smoothedCutoff.getCurrentValue(), source.smoothedResonance.getCurrentValue());
        for (int t = 0; t < n; ++t)
        {
            envelope[t] = source.envelope.getNextSample();
            level[t] = source.smoothedLevel.getNextValue();
        }
        return true;
    }

    for (int t = 0; t < n; ++t)
    {
        const auto e = source.envelope.getNextSample();
        const auto cutoff = source.smoothedCutoff.getNextValue();
        setFilter (cutoff, source.smoothedResonance.getNextValue());
        const auto filtered = filter.processSample (raw[t]);
        // Moving settings: filtered and mixed here, sample by sample; returning false keeps this
        // source out of the batch.
        destination[t] += filtered * e * source.smoothedLevel.getNextValue();
    }
    return false;
}

namespace
{
// The filters of up to four sources whose settings rest, run side by side: each filter is a
// chain of dependent multiplies from one sample to the next, so one at a time left the
// processor waiting; several in one loop overlap. The same arithmetic per source as one by one.
struct SteadySource
{
    SourceFilter* filter;
    const float* raw;
    const float* envelope;
    const float* level;
    float* destination;
};

template <int count>
void filterSteadySources (const SteadySource* sources, int n) noexcept
{
    // Filters are copied in and written back, so each source's filter ends in the state it would
    // reach if run alone.
    SourceFilter filters[(size_t) count];
    for (int j = 0; j < count; ++j)
        filters[j] = *sources[j].filter;
    for (int t = 0; t < n; ++t)
        for (int j = 0; j < count; ++j)
        {
            const auto& source = sources[j];
            source.destination[t] += filters[j].processSample (source.raw[t]) * source.envelope[t] * source.level[t];
        }
    for (int j = 0; j < count; ++j)
        *sources[j].filter = filters[j];
}
} // namespace

float SynthVoice::renderSegment (juce::AudioBuffer<float>& output, int s, int n, bool crossfade)
{
    // An empty segment is silent and leaves all state untouched.
    if (n <= 0)
        return 0.0f;

    connectInput (s);
    renderSources (n);
    voiceOutput.clear (0, n);
    const auto stretch = wireStretch (s, n);
    matrix.planSegment();
    // wholeStretchRows picks the per-row stretch path or the fully per-sample path; both sum rows
    // in the same order.
    if (wholeStretchRows)
        renderRows (stretch);
    else
        renderRowsSampleBySample (stretch);
    writeOutput (output, s, n, crossfade);
    // The peak is taken from the voice's own stereo mix only, not from sends or buses.
    return juce::jmax (voiceOutput.getMagnitude (1, 0, n), voiceOutput.getMagnitude (0, 0, n));
}

void SynthVoice::connectInput (int s)
{
    const float* inputLeft = nullptr;
    const float* inputRight = nullptr;
    // Without host input, every source gets null input pointers.
    if (buffers.input != nullptr && buffers.input->getNumChannels() > 0)
    {
        inputLeft = buffers.input->getReadPointer (0, s);
        // A mono host input feeds both input sources.
        inputRight = buffers.inputChannels == 1 || buffers.input->getNumChannels() < 2 ? inputLeft : buffers.input->getReadPointer (1, s);
    }
    for (auto& slot : sourceSlots)
        for (auto& source : slot.sources)
            source->setInputPointers (inputLeft, inputRight);
}

void SynthVoice::renderSources (int n)
{
    sourceChannels.clear (0, n);
    SteadySource steady[4];
    int numSteady = 0;
    for (int k = 0; k < 4; ++k)
        if (auto* source = sourceSlots[(size_t) k].selected(); source != nullptr && source->envelope.isActive())
        {
            auto* envelope = sourceGains.getWritePointer (k);
            auto* level = sourceGains.getWritePointer (4 + k);
            auto* destination = sourceChannels.getWritePointer (k);
            // The envelope and level lanes are sourceGains rows k and 4+k.
            if (renderSource (*source, destination, envelope, level, n))
                steady[numSteady++] = { &source->filter, source->renderBuffer.getReadPointer (0), envelope, level, destination };
        }
    // A fixed count per case lets up to four filters run side by side.
    switch (numSteady)
    {
        case 1: filterSteadySources<1> (steady, n); break;
        case 2: filterSteadySources<2> (steady, n); break;
        case 3: filterSteadySources<3> (steady, n); break;
        case 4: filterSteadySources<4> (steady, n); break;
        default: break;
    }
}

SynthVoice::RowStretch SynthVoice::wireStretch (int s, int n)
{
    RowStretch stretch;
    stretch.n = n;
    stretch.voiceLeft = voiceOutput.getWritePointer (0);
    stretch.voiceRight = voiceOutput.getWritePointer (1);
    // A send with fewer than two channels leaves both send pointers null, so nothing is sent.
    if (buffers.send != nullptr && buffers.send->getNumChannels() >= 2)
    {
        // Send, bus, return and global pointers start at the segment's offset s, while voiceOutput
        // and the source channels start at 0.
        stretch.sendLeft = buffers.send->getWritePointer (0, s);
        stretch.sendRight = buffers.send->getWritePointer (1, s);
    }
    if (buffers.returnBus != nullptr && buffers.returnBus->getNumChannels() > 0)
        stretch.returnSignal = buffers.returnBus->getReadPointer (0, s);
    for (int k = 0; k < 4; ++k)
    {
        stretch.sources[k] = sourceChannels.getReadPointer (k);
        if (buffers.globalRead != nullptr && buffers.globalRead->getNumChannels() > k)
            stretch.globalRead[k] = buffers.globalRead->getReadPointer (k, s);
        // The bus needs eight channels: sources in 0-3 and rows in 4-7.
        if (buffers.bus != nullptr && buffers.bus->getNumChannels() >= 8)
        {
            stretch.busSources[k] = buffers.bus->getWritePointer (k, s);
            stretch.busRows[k] = buffers.bus->getWritePointer (4 + k, s);
        }
    }

    // Per stretch, not per sample: which rows run and their resonators (a modal bank called
    // directly, the others through their interface).
    for (int r = 0; r < 4; ++r)
    {
        // A global row runs once in the processor; this voice reads its output through globalRead
        // instead.
        stretch.run[r] = ! matrix.resonatorIsGlobal[r];
        stretch.resonators[r] = &resonatorSlots[(size_t) r].selected();
        stretch.modal[r] = resonatorSlots[(size_t) r].selectedModal();
    }
    return stretch;
}

void SynthVoice::writeOutput (juce::AudioBuffer<float>& output, int s, int n, bool crossfade)
{
    const auto* voiceLeft = voiceOutput.getReadPointer (0);
    const auto* voiceRight = voiceOutput.getReadPointer (1);
    auto* outLeft = output.getNumChannels() > 0 ? output.getWritePointer (0, s) : nullptr;
    auto* outRight = output.getNumChannels() > 1 ? output.getWritePointer (1, s) : nullptr;
    const auto add = [&outLeft, &outRight] (int i, float left, float right) {
        if (outLeft != nullptr)
            outLeft[i] += left;
        if (outRight != nullptr)
            outRight[i] += right;
    };
    if (crossfade)
    {
        auto f = crossfadeGain;
        const auto step = fadeLength > 0 ? 1.0f / (float) fadeLength : 1.0f;
        for (int i = 0; i < n; ++i)
        {
            lastOutput[0] = voiceLeft[i] * f;
            lastOutput[1] = voiceRight[i] * f;
            add (i, lastOutput[0], lastOutput[1]);
            f = juce::jmax (0.0f, f - step);
        }
        crossfadeGain = f;
    }
    else if (declickOffset[0] == 0.0f && declickOffset[1] == 0.0f)
    {
        // The usual case once a note's first few milliseconds have passed: nothing to add.
        if (outLeft != nullptr)
            juce::FloatVectorOperations::add (outLeft, voiceLeft, n);
        if (outRight != nullptr)
            juce::FloatVectorOperations::add (outRight, voiceRight, n);
        lastOutput[0] = voiceLeft[n - 1];
        lastOutput[1] = voiceRight[n - 1];
    }
    else
    {
        auto offsetLeft = declickOffset[0], offsetRight = declickOffset[1];
        for (int i = 0; i < n; ++i)
        {
            lastOutput[0] = voiceLeft[i] + offsetLeft;
            lastOutput[1] = voiceRight[i] + offsetRight;
            add (i, lastOutput[0], lastOutput[1]);
            offsetLeft *= declickCoefficient;
            offsetRight *= declickCoefficient;
        }
        declickOffset[0] = offsetLeft;
        declickOffset[1] = offsetRight;
    }
}

void SynthVoice::renderRows (const RowStretch& stretch)
{
    StretchRows rows;
    wireRows (stretch, rows);
    // Order matters: silent rows count as rendered, which lets rows that hear them render outside
    // loops.
    skipSilentRows (stretch, rows);
    renderRowsOutsideLoops (stretch, rows);
    renderLoopedRows (stretch, rows);
    mixRows (stretch, rows);
}

void SynthVoice::wireRows (const RowStretch& stretch, StretchRows& rows)
{
    const auto* silence = silentColumn.getReadPointer (0);
    for (int k = 0; k < 4; ++k)
    {
        rows.columns[k] = stretch.sources[k];
        rows.delayed[k] = rowSignals.getWritePointer (k);
        // Index 0 holds the previous stretch's last sample, so any reader of this column hears the
        // row one sample late.
        rows.delayed[k][0] = matrix.lastOutputs[k];
        // Columns 4-7 are row outputs: the voice's own delayed row when it runs, otherwise the
        // processor's global row, otherwise silence.
        rows.columns[4 + k] = stretch.run[k] ? rows.delayed[k] : (stretch.globalRead[k] != nullptr ? stretch.globalRead[k] : silence);
    }
    // Column 8 is the return bus, or silence when there is none.
    rows.columns[8] = stretch.returnSignal != nullptr ? stretch.returnSignal : silence;
}

void SynthVoice::skipSilentRows (const RowStretch& stretch, StretchRows& rows)
{
    // A silent type whose DC blocker is at rest gives zeros (four rows always run, most
    // of them often holding the default silent type): only its ramps move on.
    const auto n = stretch.n;
    for (int r = 0; r < 4; ++r)
        if (stretch.run[r] && stretch.resonators[r]->isSilent() && matrix.dcBlockerAtRest (r))
        {
            // Zeros are written so any row hearing this one reads silence.
            std::fill (rows.delayed[r] + 1, rows.delayed[r] + 1 + n, 0.0f);
            // The level ramp advances n samples, ending where rendering would have left it.
            brisquell::stepRamp (resonatorSlots[(size_t) r].levelGain, n);
            matrix.skipRow (r, n);
            rows.rendered[r] = rows.silent[r] = true;
        }
}

void SynthVoice::renderRowsOutsideLoops (const RowStretch& stretch, StretchRows& rows)
{
    // A row that hears no running row's output, or only rows already rendered, needs
    // nothing from this stretch's samples of its own: it runs the whole stretch at once,
    // its resonator in one call. Rows caught in a loop of feedback are left looped.
    const auto n = stretch.n;
    const auto& run = stretch.run;
    // Passes repeat until one renders nothing, since each pass may free rows waiting on rows it
    // just rendered. Example: row 1 hears row 0, and row 0 hears only sources; the first pass
    // renders row 0 then row 1, and the second finds nothing left.
    for (bool progress = true; progress;)
    {
        progress = false;
        for (int r = 0; r < 4; ++r)
        {
            if (! run[r] || rows.rendered[r])
                continue;
            bool ready = true;
            for (int a = 0; a < matrix.activeCount[r] && ready; ++a)
            {
                const auto k = matrix.activeColumns[r][a] - 4;
                // Only columns 4-7 are rows; a column from a row this voice does not run is ready
                // from the start.
                ready = k < 0 || k >= 4 || ! run[k] || rows.rendered[k];
            }
            if (! ready)
                continue;
            // Rendered in place from index 1, keeping index 0 for the one-sample-late readers.
            auto* y = rows.delayed[r] + 1;
            matrix.rowInputs (r, rows.columns, y, n);
            stretch.resonators[r]->processBlock (y, y, n);
            resonatorSlots[(size_t) r].levelGain.applyGain (y, n);
            // DC blocking and clipping per row, as the looped path does per sample.
            matrix.blockDcAndClipRow (r, y, n);
            rows.rendered[r] = progress = true;
        }
    }
    for (int r = 0; r < 4; ++r)
    {
        // Any running row still unrendered waits on a loop.
        rows.looped[r] = run[r] && ! rows.rendered[r];
        rows.anyLooped = rows.anyLooped || rows.looped[r];
    }
}

void SynthVoice::renderLoopedRows (const RowStretch& stretch, StretchRows& rows)
{
    // Rows in a loop of feedback go sample by sample, each hearing the others one sample late.
    if (! rows.anyLooped)
        return;
    for (int i = 0; i < stretch.n; ++i)
    {
        // Looped rows read delayed[k][i], which the previous sample's iteration wrote at index i.
        float here[FeedbackMatrix::numColumns];
        for (int c = 0; c < FeedbackMatrix::numColumns; ++c)
            here[c] = rows.columns[c][i];

        float inputs[FeedbackMatrix::numRows];
        // With every gain steady, all row inputs are computed in one call.
        if (matrix.allGainsSteady)
            matrix.rowInputsTogether (here, inputs);
        float resonated[FeedbackMatrix::numRows] {};
        for (int r = 0; r < 4; ++r)
        {
            if (! rows.looped[r])
                continue;
            const auto x = matrix.allGainsSteady ? inputs[r] : matrix.rowInput (r, here);
            // A modal bank is called directly rather than through the interface.
            const auto y = stretch.modal[r] != nullptr ? stretch.modal[r]->processSample (x) : stretch.resonators[r]->processSample (x);
            resonated[r] = y * resonatorSlots[(size_t) r].levelGain.getNextValue();
        }
        float out[FeedbackMatrix::numRows];
        // rows.looped masks the rows that were already rendered.
        matrix.blockDcAndClipRows (resonated, rows.looped, out);
        for (int r = 0; r < 4; ++r)
            if (rows.looped[r])
                rows.delayed[r][i + 1] = out[r];
    }
}

void SynthVoice::mixRows (const RowStretch& stretch, const StretchRows& rows)
{
    // Mixed row after row in rising order: every sample sums its rows in the order the
    // sample-by-sample loop does.
    const auto n = stretch.n;
    for (int r = 0; r < 4; ++r)
    {
        if (! stretch.run[r])
            continue;
        const auto* row = rows.delayed[r] + 1;
        // Stored for the next stretch's index 0 and for the sample-by-sample path.
        matrix.lastOutputs[r] = row[n - 1];
        // A skipped silent row records its last output (zero) but adds nothing to the mix.
        if (rows.silent[r])
            continue;
        matrix.mixRowStretch (r, row, n, stretch.voiceLeft, stretch.voiceRight, stretch.sendLeft, stretch.sendRight);
        if (stretch.busRows[r] != nullptr)
            juce::FloatVectorOperations::add (stretch.busRows[r], row, n);
    }
    // busSources[0] stands for all four, because wireStretch sets them together.
    if (stretch.busSources[0] != nullptr)
        for (int k = 0; k < 4; ++k)
            juce::FloatVectorOperations::add (stretch.busSources[k], stretch.sources[k], n);
}

void SynthVoice::renderRowsSampleBySample (const RowStretch& stretch)
{
    const auto& run = stretch.run;
    for (int i = 0; i < stretch.n; ++i)
    {
        float columns[FeedbackMatrix::numColumns];
        for (int k = 0; k < 4; ++k)
        {
            columns[k] = stretch.sources[k][i];
            // Running rows hear the previous sample's outputs through lastOutputs, which this loop
            // updates at the end of each sample.
            columns[4 + k] = run[k] ? matrix.lastOutputs[k] : (stretch.globalRead[k] != nullptr ? stretch.globalRead[k][i] : 0.0f);
        }
        columns[8] = stretch.returnSignal != nullptr ? stretch.returnSignal[i] : 0.0f;

        float resonated[FeedbackMatrix::numRows] {};
        for (int r = 0; r < 4; ++r)
        {
            if (! run[r])
                continue;
            const auto x = matrix.rowInput (r, columns);
            const auto y = stretch.modal[r] != nullptr ? stretch.modal[r]->processSample (x) : stretch.resonators[r]->processSample (x);
            resonated[r] = y * resonatorSlots[(size_t) r].levelGain.getNextValue();
        }
        float rows[FeedbackMatrix::numRows];
        // run masks the rows this voice does not render.
        matrix.blockDcAndClipRows (resonated, run, rows);

        for (int r = 0; r < 4; ++r)
        {
            if (! run[r])
                continue;
            matrix.mixRow (r, rows[r], i, stretch.voiceLeft, stretch.voiceRight, stretch.sendLeft, stretch.sendRight);
            if (stretch.busRows[r] != nullptr)
                stretch.busRows[r][i] += rows[r];
            matrix.lastOutputs[r] = rows[r];
        }

        // As in mixRows, sources reach the bus only when the bus was wired.
        if (stretch.busSources[0] != nullptr)
            for (int k = 0; k < 4; ++k)
                stretch.busSources[k][i] += columns[k];
    }
}
