#include "engine/BrisquellAudioProcessor.h"

#include "core/EngineMath.h"
#include "engine/SourceSlot.h"
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include "resources/BinaryData.h"

namespace
{
const juce::Identifier stateType { "Parameters" };
// Made once: an identifier made from text looks itself up in the framework's string pool,
// under a lock, and a patch change asks for these thousands of times.
const juce::Identifier parameterType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };
juce::String outputLevelToText (float value)
{
    return value <= -59.9f ? juce::String ("-inf") : juce::String (value, 1);
}

juce::String roundedToText (float value)
{
    // Halves go to the even neighbour, as the default floating-point rounding does.
    return juce::String ((int) std::nearbyint (value));
}
} // namespace

BrisquellAudioProcessor::BrisquellAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, createParameterLayout())
{
    for (auto& meter : meterLevels)
        meter.store (0.0f, std::memory_order_relaxed);
    // Silence until audio runs: a standalone without a device never prepares, and its
    // output meters must not read full scale.
    for (auto& level : outputLevelsDb)
        level.store (-100.0f, std::memory_order_relaxed);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parametersById.emplace (ranged->getParameterID(), ranged);

    synth.addSound (new SynthSound());
    for (auto& voice : voices)
        voice = static_cast<SynthVoice*> (synth.addVoice (new SynthVoice()));

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String resource (BinaryData::namedResourceList[i]);
        if (resource.endsWith ("_xml"))
            factoryPresets.push_back ({ resource.dropLastCharacters (4).replace ("_", " "), resource });
    }
}

BrisquellAudioProcessor::~BrisquellAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout BrisquellAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.reserve (1225);

    for (int i = 0; i < SourceSlot::numSlots; ++i)
        SourceSlot::addParameters (params, SourceSlot::slotPrefix (i));

    for (int i = 0; i < ResonatorSlot::numSlots; ++i)
        ResonatorSlot::addParameters (params, ResonatorSlot::slotPrefix (i));

    FeedbackMatrix::addParameters (params);
    EffectChain::addParameters (params, busChainPrefix);
    EffectChain::addParameters (params, masterChainPrefix);

    juce::StringArray targets { "None" };
    for (const auto& p : params)
        if (dynamic_cast<juce::AudioParameterFloat*> (p.get()) != nullptr)
            targets.add (p->getParameterID());
    for (int k = 0; k < ModEngine::numSlots; ++k)
    {
        targets.add ("mod" + juce::String (k) + "_rate");
        targets.add ("mod" + juce::String (k) + "_depth");
    }
    ModEngine::addParameters (params, targets);

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { outputVolumeId, 0 }, "Output Volume", juce::NormalisableRange<float> (-60.0f, 6.0f, 0.1f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
            [] (float v, int) { return outputLevelToText (v); })));
    params.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { numVoicesId, 0 }, "Voices", 1, 8, 8));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { portamentoId, 0 }, "Portamento", juce::NormalisableRange<float> (0.0f, 2000.0f, 1.0f, 0.4f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction (
            [] (float v, int) { return roundedToText (v); })));
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { busPostMasterId, 0 }, "Bus Post Master", false));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { busOutVolId, 0 }, "Send Output Volume", juce::NormalisableRange<float> (-60.0f, 12.0f, 0.1f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
            [] (float v, int) { return outputLevelToText (v); })));

    return { std::make_move_iterator (params.begin()), std::make_move_iterator (params.end()) };
}

bool BrisquellAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input.isDisabled() || input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo();
}

void BrisquellAudioProcessor::prepareBuffersAndMeters (double sampleRate)
{
    inputBuffer.setSize (2, subBlockLength);
    busBuffer.setSize (9, subBlockLength);
    for (auto& buffer : globalOutputBuffers)
        buffer.setSize (4, subBlockLength);
    sendBuffer.setSize (2, subBlockLength);
    returnBuffer.setSize (1, subBlockLength);
    subBlockOutput.setSize (2, subBlockLength);
    for (auto* buffer :
         { &inputBuffer, &busBuffer, &globalOutputBuffers[0], &globalOutputBuffers[1], &sendBuffer, &returnBuffer, &subBlockOutput })
        buffer->clear();

    globalBufferToggle = true;
    subBlockFill = 0;
    for (int m = 0; m < numMeters; ++m)
    {
        meterEnvelopes[m] = 0.0f;
        meterLevels[(size_t) m].store (0.0f, std::memory_order_relaxed);
    }

    outputVolumeValue = apvts.getRawParameterValue (outputVolumeId);
    numVoicesValue = apvts.getRawParameterValue (numVoicesId);
    busPostMasterValue = apvts.getRawParameterValue (busPostMasterId);
    busOutVolValue = apvts.getRawParameterValue (busOutVolId);

    const auto gainOf = [] (std::atomic<float>* value) { return value != nullptr ? brisquell::decibelsToGain (value->load()) : 1.0f; };
    for (auto [ramp, value] : { std::pair { &sendGain, busOutVolValue }, std::pair { &outputGain, outputVolumeValue } })
    {
        ramp->reset ((int) std::floor (0.02 * sampleRate));
        ramp->setCurrentAndTargetValue (gainOf (value));
    }

    for (int s = 0; s < 4; ++s)
    {
        outputLevelsDb[(size_t) s].store (-100.0f, std::memory_order_relaxed);
        outputPeaks[s] = 0.0f;
    }
}

void BrisquellAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);

    // The engine renders in sub-blocks of its own, whatever the host's block: every module
    // and buffer below is sized for one.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) subBlockLength, 1 };
    ParamSource globalSource (&apvts);

    for (auto& slot : globalSlots)
        slot.prepare (spec);
    globalMatrix.prepare (spec);
    globalMatrix.assignParameters (globalSource);
    for (int i = 0; i < 4; ++i)
        globalSlots[(size_t) i].assignParameters (globalSource, "res" + juce::String (i));

    prepareBuffersAndMeters (sampleRate);

    busChain.prepare (sampleRate, 2, subBlockLength);
    masterChain.prepare (sampleRate, 2, subBlockLength);
    busChain.assignParameters (apvts, busChainPrefix);
    masterChain.assignParameters (apvts, masterChainPrefix);

    modEngine.prepare (sampleRate);
    modEngine.assignParameters (apvts);

    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (v)))
            voice->prepare (sampleRate, subBlockLength, apvts);
    // Every voice copies the same list of shared values, which one read per sub-block serves.
    voiceValues.build (voices[0]->voiceModEngine.baseValues);
    for (auto* voice : voices)
        voice->voiceModEngine.useSharedValues (&voiceValues);

    preparedSampleRate = sampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    // Room for a dense piece of MIDI, so handing a piece its events never allocates.
    pieceMidi.clear();
    pieceMidi.ensureSize ((size_t) pieceMidiRoom);

    patchChanger.prepare (sampleRate, maximumBlockSize);

    busChain.setWaitsForResponses (isNonRealtime());
    masterChain.setWaitsForResponses (isNonRealtime());
    // The first block, and the first note of an export, hear their rooms and cabinets.
    waitForResponses ("preparing");
}

void BrisquellAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // Hosts say it before every block; the chains hear of it only when it changes.
    if (isNonRealtime == this->isNonRealtime())
        return;
    AudioProcessor::setNonRealtime (isNonRealtime);
    busChain.setWaitsForResponses (isNonRealtime);
    masterChain.setWaitsForResponses (isNonRealtime);
}

void BrisquellAudioProcessor::waitForResponses (const char* when)
{
    // The callback lock keeps a host that starts audio meanwhile off the effects' own state;
    // the wait itself runs without it.
    {
        const juce::ScopedLock lock (getCallbackLock());
        busChain.requestResponses();
        masterChain.requestResponses();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (PatchChanger::responseWaitMs);
    const auto busReady = busChain.waitUntilBuilt (deadline);
    const auto masterReady = masterChain.waitUntilBuilt (deadline);
    {
        const juce::ScopedLock lock (getCallbackLock());
        busChain.installReady();
        masterChain.installReady();
    }
    if (! busReady || ! masterReady)
        juce::Logger::writeToLog ("Brisquell: impulse responses still not ready " + juce::String (PatchChanger::responseWaitMs)
                                  + " ms after " + when + "; they sound once they are.");
}

void BrisquellAudioProcessor::releaseResources()
{
    patchChanger.released();
}

void BrisquellAudioProcessor::startNewPatch()
{
    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (v)))
            voice->silence();
    for (auto& slot : globalSlots)
        for (auto& resonator : slot.resonators)
            resonator->resetImpl();
    globalMatrix.reset();
    for (auto* buffer : { &globalOutputBuffers[0], &globalOutputBuffers[1], &sendBuffer, &returnBuffer })
        buffer->clear();
    busChain.reset();
    masterChain.reset();
    patchChanger.startFromSilence();
}

void BrisquellAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto total = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();
    if (preparedBlockSize <= 0 || bufferChannels == 0)
    {
        buffer.clear();
        return;
    }
    patchChanger.blockStarted (total);

    // The layout, not the buffer, says how many channels are real: with stereo in and
    // mono out the host still hands two channels.
    const auto layoutInputs = getTotalNumInputChannels();
    const HostBlock host { buffer, midi, layoutInputs > 1 ? juce::jmin (2, bufferChannels) : juce::jmin (layoutInputs, bufferChannels),
                           juce::jlimit (1, bufferChannels, getTotalNumOutputChannels()), buffer.hasBeenCleared() };

    readPlayHead();
    inputChannelsInUse = host.inputChannels;

    // The engine's own grid of sub-blocks runs on from block to block, whatever length the
    // host hands: modulation, checks and ramps fall on the same samples in a live take at
    // 64 samples and in an export at 4096. A sub-block that a host block cuts short goes on
    // in the next one.
    for (int offset = 0; offset < total;)
    {
        // A new patch starts a sub-block of its own. Made while a sub-block was under way (a host
        // block that ended mid-way), it would start at the next one and silence every note begun
        // meanwhile under the old patch's checks: the chord played straight after a program.
        // The sub-block is cut short instead; what it leaves behind the new patch clears.
        if (subBlockFill != 0 && patchChanger.newPatchWaiting())
        {
            subBlockFill = 0;
            globalBufferToggle = ! globalBufferToggle;
        }
        const auto n = juce::jmin (subBlockLength - subBlockFill, total - offset);
        renderPiece (host, offset, n);
        offset += n;
        subBlockFill += n;
        if (subBlockFill == subBlockLength)
        {
            subBlockFill = 0;
            globalBufferToggle = ! globalBufferToggle;
        }
    }
    patchChanger.blockEnded();
}

namespace
{
// The events that change what the synthesiser plays: notes, the sustain and sostenuto pedals and
// the controllers that end every note. Pitch wheel, pressure, programs and other controllers do
// not, and a host may send thousands of them in one block.
bool changesTheSound (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes != 3)
        return false;
    const auto kind = data[0] & 0xf0;
    if (kind == 0x80 || kind == 0x90)
        return true;
    return kind == 0xb0 && (data[1] == 64 || data[1] == 66 || data[1] == 120 || data[1] == 123);
}

// When a piece holds more events than its room, these are dropped last: a lost note-off or
// pedal release would hang a note.
bool endsNotes (const juce::uint8* data) noexcept
{
    const auto kind = data[0] & 0xf0;
    if (kind == 0xb0)
        return data[1] == 120 || data[1] == 123 || data[2] < 64;
    return kind == 0x80 || (kind == 0x90 && data[2] == 0);
}
} // namespace

void BrisquellAudioProcessor::collectPieceMidi (const HostBlock& host, int offset, int n)
{
    // The piece's events go into room reserved in preparation, which they must never outgrow:
    // growing it would allocate on the audio thread. A quarter of the room is kept for what ends
    // notes, so that a flood of note-ons or pedals cannot crowd out a note-off.
    pieceMidi.clear();
    constexpr auto room = pieceMidiRoom;
    const auto total = host.buffer.getNumSamples();
    const auto isFirst = offset == 0, isLast = offset + n >= total;
    for (const auto event : host.midi)
    {
        const auto position = event.samplePosition;
        const auto inPiece = (position >= offset || isFirst) && (position < offset + n || isLast);
        if (! inPiece || ! changesTheSound (event.data, event.numBytes))
            continue;
        const auto needed = pieceMidi.data.size() + (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + event.numBytes;
        if (needed > (endsNotes (event.data) ? room : room - room / 4))
            continue;
        pieceMidi.addEvent (event.data, event.numBytes, subBlockFill + juce::jlimit (0, n - 1, position - offset));
    }
}

void BrisquellAudioProcessor::renderPiece (const HostBlock& host, int offset, int n)
{
    const auto start = subBlockFill;
    collectPieceMidi (host, offset, n);

    // The modulation of a sub-block hears the notes held at its first sample; notes that
    // come later in it count from the next one, wherever the host's blocks happen to end.
    if (start == 0)
    {
        countHeldNotes (pieceMidi, 0, 1);
        startSubBlock (offset);
    }

    inputBuffer.clear (start, n);
    if (! host.inputSilent)
        for (int channel = 0; channel < host.inputChannels; ++channel)
            inputBuffer.copyFrom (channel, start, host.buffer, channel, offset, n);

    auto& globalWrite = globalOutputBuffers[globalBufferToggle ? 1 : 0];
    busBuffer.clear (start, n);
    sendBuffer.clear (start, n);
    subBlockOutput.clear (start, n);
    juce::AudioBuffer<float> output (subBlockOutput.getArrayOfWritePointers(), host.outputChannels, subBlockLength);

    synth.renderNextBlock (output, pieceMidi, start, n);
    countHeldNotes (pieceMidi, 1, subBlockLength);

    runGlobalResonators (output, globalWrite, start, n);
    updateMeters (globalWrite, start, n);

    juce::AudioBuffer<float> piece (subBlockOutput.getArrayOfWritePointers(), host.outputChannels, start, n);
    runEffectChains (piece, start, n);
    applyRamp (outputGain, outputVolumeValue, piece);
    patchChanger.applyFade (piece);
    updateOutputMeters (piece, n);

    for (int channel = 0; channel < host.buffer.getNumChannels(); ++channel)
    {
        if (channel < host.outputChannels)
            host.buffer.copyFrom (channel, offset, piece, channel, 0, n);
        else
            host.buffer.clear (channel, offset, n);
    }
}

void BrisquellAudioProcessor::startSubBlock (int offset)
{
    if (patchChanger.takeNewPatch())
        startNewPatch();

    if (numVoicesValue != nullptr)
    {
        const auto v = (int) numVoicesValue->load();
        synth.voiceLimit = v < 1 ? 1 : juce::jmin (v, juce::jmax (1, synth.getNumVoices()));
    }

    // Where this sub-block begins in the host's musical time.
    const auto position = positionInQuarterNotes + (preparedSampleRate > 0.0 ? offset / preparedSampleRate * tempo / 60.0 : 0.0);
    modEngine.process (subBlockLength, tempo, position, playing);
    voiceValues.startSubBlock();

    auto& globalRead = globalOutputBuffers[globalBufferToggle ? 0 : 1];
    const SynthVoice::BlockBuffers voiceBuffers { &busBuffer, &globalRead, &sendBuffer, &returnBuffer, &inputBuffer, inputChannelsInUse };
    for (auto* voice : voices)
        voice->prepareBlock (voiceBuffers, subBlockLength, modEngine.isModulating());

    for (auto& slot : globalSlots)
        slot.checkParameters();
    globalMatrix.checkParameters();

    busChain.setTempo (tempo);
    masterChain.setTempo (tempo);
    busChain.checkParameters();
    masterChain.checkParameters();
}

void BrisquellAudioProcessor::readPlayHead()
{
    tempo = 120.0;
    positionInQuarterNotes = 0.0;
    playing = false;

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
        {
            tempo = position->getBpm().orFallback (120.0);
            positionInQuarterNotes = position->getPpqPosition().orFallback (0.0);
            playing = position->getIsPlaying();
        }
}

void BrisquellAudioProcessor::countHeldNotes (const juce::MidiBuffer& midi, int from, int to)
{
    // Raw bytes: building a message object would allocate for long system-exclusive data.
    for (const auto event : midi)
    {
        if (event.numBytes < 3 || event.samplePosition < from || event.samplePosition >= to)
            continue;
        const auto status = event.data[0] & 0xf0;
        const auto isNoteOn = status == 0x90 && event.data[2] > 0;
        const auto isNoteOff = status == 0x80 || (status == 0x90 && event.data[2] == 0);
        if (isNoteOn)
            ++modEngine.heldNotes;
        else if (isNoteOff)
            modEngine.heldNotes = juce::jmax (0, modEngine.heldNotes - 1);
        else if (status == 0xb0 && (event.data[1] == 120 || event.data[1] == 123))
            modEngine.heldNotes = 0;
    }
}

void BrisquellAudioProcessor::runGlobalResonators (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>& globalWrite, int start,
                                                   int n)
{
    globalWrite.clear (start, n);

    bool anyGlobal = false;
    for (auto isGlobal : globalMatrix.resonatorIsGlobal)
        anyGlobal = anyGlobal || isGlobal;
    if (! anyGlobal)
        return;

    auto* out0 = output.getWritePointer (0);
    auto* out1 = output.getNumChannels() > 1 ? output.getWritePointer (1) : out0;
    auto* send0 = sendBuffer.getWritePointer (0);
    auto* send1 = sendBuffer.getWritePointer (1);
    const auto* returnSignal = returnBuffer.getReadPointer (0);
    auto& matrix = globalMatrix;
    matrix.planSegment();

    for (int k = start; k < start + n; ++k)
    {
        float columns[FeedbackMatrix::numColumns];
        for (int c = 0; c < 4; ++c)
        {
            columns[c] = busBuffer.getSample (c, k);
            columns[4 + c] = matrix.resonatorIsGlobal[c] ? matrix.lastOutputs[c] : busBuffer.getSample (4 + c, k);
        }
        columns[8] = returnSignal[k];

        float resonated[FeedbackMatrix::numRows] {};
        for (int l = 0; l < 4; ++l)
            if (matrix.resonatorIsGlobal[l])
                resonated[l] = globalSlots[(size_t) l].processSample (matrix.rowInput (l, columns));
        float rows[FeedbackMatrix::numRows];
        matrix.blockDcAndClipRows (resonated, matrix.resonatorIsGlobal, rows);

        for (int l = 0; l < 4; ++l)
        {
            if (! matrix.resonatorIsGlobal[l])
                continue;
            matrix.mixRow (l, rows[l], k, out0, out1, send0, send1);
            globalWrite.setSample (l, k, rows[l]);
            matrix.lastOutputs[l] = rows[l];
        }
    }
}

void BrisquellAudioProcessor::updateMeters (const juce::AudioBuffer<float>& globalWrite, int start, int n)
{
    const auto fall = preparedSampleRate > 0.0 ? (float) (1.0 - std::exp (-(n / preparedSampleRate) / 0.6)) : 1.0f;

    for (int m = 0; m < numMeters; ++m)
    {
        float peak = 0.0f;
        if (m < 4)
            peak = busBuffer.getMagnitude (m, start, n);
        else if (m < 8)
            peak =
                globalMatrix.resonatorIsGlobal[m - 4] ? globalWrite.getMagnitude (m - 4, start, n) : busBuffer.getMagnitude (m, start, n);
        else
            peak = returnBuffer.getMagnitude (0, start, n);

        auto& envelope = meterEnvelopes[m];
        envelope = peak > envelope ? peak : envelope + fall * (peak - envelope);
        meterLevels[(size_t) m].store (envelope, std::memory_order_relaxed);
    }
}

void BrisquellAudioProcessor::runEffectChains (juce::AudioBuffer<float>& output, int start, int n)
{
    juce::AudioBuffer<float> send (sendBuffer.getArrayOfWritePointers(), sendBuffer.getNumChannels(), start, n);
    const auto masterFirst = busPostMasterValue != nullptr && busPostMasterValue->load() > 0.5f;

    if (masterFirst)
        masterChain.process (output);

    busChain.process (send);

    // The return feeds every matrix a sub-block later, before the send level: the send level
    // only sets how much of the chain is heard. The voices of this piece have read what the
    // last sub-block left here.
    auto* returnSignal = returnBuffer.getWritePointer (0, start);
    const auto* left = send.getReadPointer (0);
    const auto* right = send.getReadPointer (1);
    for (int k = 0; k < n; ++k)
    {
        const auto mono = 0.5f * (left[k] + right[k]);
        returnSignal[k] = std::isfinite (mono) ? mono : 0.0f;
    }

    applyRamp (sendGain, busOutVolValue, send);
    for (int j = 0; j < output.getNumChannels(); ++j)
        output.addFrom (j, 0, send, juce::jmin (j, 1), 0, n);

    if (! masterFirst)
        masterChain.process (output);
}

void BrisquellAudioProcessor::applyRamp (juce::SmoothedValue<float>& ramp, std::atomic<float>* decibels, juce::AudioBuffer<float>& buffer)
{
    const auto target = decibels != nullptr ? brisquell::decibelsToGain (decibels->load()) : 1.0f;
    if (! brisquell::approximatelyEqual (target, ramp.getTargetValue()))
        ramp.setTargetValue (target);

    if (! ramp.isSmoothing())
    {
        buffer.applyGain (ramp.getCurrentValue());
        return;
    }

    const auto channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto gain = ramp.getNextValue();
        for (int c = 0; c < channels; ++c)
            data[c][i] *= gain;
    }
}

void BrisquellAudioProcessor::updateOutputMeters (const juce::AudioBuffer<float>& output, int n)
{
    const auto seconds = preparedSampleRate > 0.0 ? n / preparedSampleRate : 0.0;
    const auto fast = preparedSampleRate > 0.0 ? (float) (1.0 - std::exp (-seconds / 0.15)) : 1.0f;
    const auto slow = preparedSampleRate > 0.0 ? (float) (1.0 - std::exp (-seconds / 1.2)) : 1.0f;

    for (int side = 0; side < 2; ++side)
    {
        const auto peak = side < output.getNumChannels() ? output.getMagnitude (side, 0, n) : 0.0f;
        for (auto [index, coefficient] : { std::pair { side, fast }, std::pair { 2 + side, slow } })
        {
            auto& follower = outputPeaks[index];
            follower = peak > follower ? peak : follower + coefficient * (peak - follower);
            outputLevelsDb[(size_t) index].store (brisquell::gainToDecibels (follower), std::memory_order_relaxed);
        }
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BrisquellAudioProcessor::createStateDocument()
{
    // Never half of a change: a preset saved from the editor is held back as a host's save is.
    juce::ValueTree state;
    patchChanger.whileNoChangeRuns ([&] {
        state = apvts.copyState();
        // The framework flushes the raw values into the tree, and modulation writes those;
        // the document must hold what the host and the editor set.
        for (auto child : state)
        {
            if (! child.hasType (parameterType))
                continue;
            if (auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString()))
                child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        }
    });
    return state.createXml();
}

void BrisquellAudioProcessor::applyStateDocument (const juce::XmlElement& xml)
{
    // Whatever the document's root, the installed tree keeps the state type, or the
    // next save would write a state that the next restore refuses.
    juce::ValueTree newState (stateType);
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        newState.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);
    // The program travels with the saved state only, never as a property of the patch.
    newState.removeProperty (programAttribute, nullptr);

    // By parameter index and through a hash of the ids: a document names all 1,225, and a
    // patch change looks each up twice.
    const auto& parameters = getParameters();
    // What each parameter is to hold, by index; below 0 where the document does not name it.
    std::vector<float> wanted ((size_t) parameters.size(), -1.0f);
    for (const auto* element : xml.getChildIterator())
    {
        auto child = juce::ValueTree::fromXml (*element);
        if (! child.isValid())
            continue;
        if (child.hasType (parameterType))
        {
            if (auto* parameter = parameterWithId (child.getProperty (idProperty).toString()))
            {
                const auto& range = parameter->getNormalisableRange();
                const auto value = (float) child.getProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()));
                // A non-finite value leaves the parameter as it was.
                const auto applied = std::isfinite (value) ? juce::jlimit (range.start, range.end, value)
                                                           : parameter->convertFrom0to1 (parameter->getValue());
                child.setProperty (valueProperty, applied, nullptr);
                wanted[(size_t) parameter->getParameterIndex()] = parameter->convertTo0to1 (applied);
            }
        }
        newState.appendChild (child, nullptr);
    }

    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto& value = wanted[(size_t) ranged->getParameterIndex()]; value < 0.0f)
            {
                const auto plain = ranged->convertFrom0to1 (ranged->getDefaultValue());
                value = ranged->convertTo0to1 (plain);
                newState.appendChild (
                    juce::ValueTree (parameterType, { { idProperty, ranged->getParameterID() }, { valueProperty, plain } }), nullptr);
            }

    apvts.replaceState (newState);

    // The framework skips a parameter whose raw value already equals the document's, which a
    // modulated raw value can; make every parameter hold the document's value. From the list
    // made above, not from the installed tree: the framework's timer writes the raw values,
    // modulated ones among them, into that tree on the message thread whenever it likes.
    for (auto* parameter : parameters)
        if (const auto value = wanted[(size_t) parameter->getParameterIndex()]; value >= 0.0f && parameter->getValue() != value)
            parameter->setValueNotifyingHost (value);
}

juce::RangedAudioParameter* BrisquellAudioProcessor::parameterWithId (const juce::String& id) const
{
    const auto found = parametersById.find (id);
    return found != parametersById.end() ? found->second : nullptr;
}

void BrisquellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    std::unique_ptr<juce::XmlElement> xml;
    int program = 0;
    patchChanger.whileNoChangeRuns ([&] {
        xml = createStateDocument();
        program = currentProgram.load();
    });
    if (xml == nullptr)
        return;

    // The framework's writer puts a blank between the declaration and the root element;
    // the saved document has none.
    xml->setAttribute (programAttribute, program);
    auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());
    const auto declarationEnd = text.indexOf ("?>");
    if (declarationEnd >= 0 && text[declarationEnd + 2] == ' ')
        text = text.substring (0, declarationEnd + 2) + text.substring (declarationEnd + 3);

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
}

void BrisquellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    // A state that names no program, or one out of range, leaves the program as it is.
    const auto program = xml->getIntAttribute (programAttribute, -1);
    const auto keepsProgram = ! xml->hasAttribute (programAttribute) || program < 0 || program >= getNumPrograms();

    // The host reads a restored state back itself (a VST3 host from setComponentState), on its
    // own thread, once this returns; told now as well, the values would only reach it twice.
    countRefusal (patchChanger.change ({ .document = xml.get(), .program = keepsProgram ? -1 : program, .tellHost = false }));
}

bool BrisquellAudioProcessor::installPatch (const juce::XmlElement& xml)
{
    return countRefusal (patchChanger.change ({ .document = &xml, .program = -1, .tellHost = true }));
}

bool BrisquellAudioProcessor::countRefusal (bool made) noexcept
{
    if (! made)
        refusedChanges.fetch_add (1);
    return made;
}

void BrisquellAudioProcessor::installDocument (const juce::XmlElement& document)
{
    applyStateDocument (document);
}

void BrisquellAudioProcessor::waitForResponses()
{
    waitForResponses ("a patch change");
}

void BrisquellAudioProcessor::tellHost()
{
    // Each parameter told the host of its new value as it changed, but the framework skips a
    // value its raw value already held: every value is said again, then the program change has
    // the host read them all. The plug-in wrapper hands both to the host at once, on this thread.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

bool BrisquellAudioProcessor::namesAnyParameter (const juce::XmlElement& xml)
{
    for (const auto* child : xml.getChildIterator())
        if (child->hasTagName ("PARAM") && apvts.getParameter (child->getStringAttribute ("id")) != nullptr)
            return true;
    return false;
}

void BrisquellAudioProcessor::setCurrentProgram (int index)
{
    // "Default" changes nothing but the program's number.
    if (index == 0)
    {
        countRefusal (patchChanger.change ({ .document = nullptr, .program = 0, .tellHost = false }));
        return;
    }
    if (index < 0 || index > (int) factoryPresets.size())
        return;

    int size = 0;
    const auto* data = BinaryData::getNamedResource (factoryPresets[(size_t) index - 1].resourceName.toRawUTF8(), size);
    if (data == nullptr)
        return;

    auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
    if (xml == nullptr)
        return;

    countRefusal (patchChanger.change ({ .document = xml.get(), .program = index, .tellHost = true }));
}

const juce::String BrisquellAudioProcessor::getProgramName (int index)
{
    if (index == 0)
        return "Default";
    if (index >= 1 && index <= (int) factoryPresets.size())
        return factoryPresets[(size_t) index - 1].name;
    return {};
}
