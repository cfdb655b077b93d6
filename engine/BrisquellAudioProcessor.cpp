#include "engine/BrisquellAudioProcessor.h"

#include "engine/EngineMath.h"
#include "modules/sources/SourceFactory.h"
#include "resources/BinaryData.h"

namespace
{
const juce::Identifier stateType { "Parameters" };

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
    for (auto& level : outputLevelsDb)
        level.store (0.0f, std::memory_order_relaxed);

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

    for (int i = 0; i < 4; ++i)
    {
        const auto prefix = "src" + juce::String (i);
        params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { prefix + "_type", 0 },
                                                                        prefix + " Type", SourceFactory::typeChoices(), 0));
        for (const auto& row : SourceFactory::types())
            row.create()->addParametersToLayout (params, Source::makeId (prefix, row.name));
    }

    for (int i = 0; i < 4; ++i)
        ResonatorSlot::addParameters (params, "res" + juce::String (i));

    FeedbackMatrix::addParameters (params);
    EffectChain::addParameters (params, "bus");
    EffectChain::addParameters (params, "master");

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
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction ([] (float v, int) { return outputLevelToText (v); })));
    params.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "numVoices", 0 }, "Voices", 1, 8, 8));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { portamentoId, 0 }, "Portamento", juce::NormalisableRange<float> (0.0f, 2000.0f, 1.0f, 0.4f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("ms").withStringFromValueFunction ([] (float v, int) { return roundedToText (v); })));
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { busPostMasterId, 0 }, "Bus Post Master", false));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { busOutVolId, 0 }, "Send Output Volume", juce::NormalisableRange<float> (-60.0f, 12.0f, 0.1f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction ([] (float v, int) { return outputLevelToText (v); })));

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

void BrisquellAudioProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 1 };
    ParamSource globalSource (&apvts);

    for (auto& slot : globalSlots)
        slot.prepare (spec);
    globalMatrix.prepare (spec);
    globalMatrix.assignParameters (globalSource);
    for (int i = 0; i < 4; ++i)
        globalSlots[(size_t) i].assignParameters (globalSource, "res" + juce::String (i));

    inputBuffer.setSize (2, blockSize);
    busBuffer.setSize (9, blockSize);
    for (auto& buffer : globalOutputBuffers)
        buffer.setSize (4, blockSize);
    sendBuffer.setSize (2, blockSize);
    returnBuffer.setSize (1, blockSize);
    for (auto* buffer : { &inputBuffer, &busBuffer, &globalOutputBuffers[0], &globalOutputBuffers[1], &sendBuffer, &returnBuffer })
        buffer->clear();

    globalBufferToggle = true;
    for (int m = 0; m < numMeters; ++m)
    {
        meterEnvelopes[m] = 0.0f;
        meterLevels[(size_t) m].store (0.0f, std::memory_order_relaxed);
    }

    outputVolumeValue = apvts.getRawParameterValue (outputVolumeId);
    numVoicesValue = apvts.getRawParameterValue ("numVoices");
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

    busChain.prepare (sampleRate, 2, blockSize);
    masterChain.prepare (sampleRate, 2, blockSize);
    busChain.assignParameters (apvts, "bus");
    masterChain.assignParameters (apvts, "master");

    modEngine.sampleRate = sampleRate;
    modEngine.assignParameters (apvts);
}

void BrisquellAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear(); // TODO(main road)
}

juce::AudioProcessorEditor* BrisquellAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BrisquellAudioProcessor::createStateDocument()
{
    auto state = apvts.copyState();

    // The framework flushes the raw values into the tree, and modulation writes those;
    // the document must hold what the host and the editor set.
    for (auto child : state)
    {
        if (! child.hasType ("PARAM"))
            continue;
        if (auto* parameter = apvts.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
    }

    return state.createXml();
}

void BrisquellAudioProcessor::applyStateDocument (const juce::XmlElement& xml)
{
    auto document = juce::ValueTree::fromXml (xml);
    if (! document.isValid())
        return;

    // Whatever the document's root, the installed tree keeps the state type, or the
    // next save would write a state that the next restore refuses.
    juce::ValueTree newState (stateType);
    newState.copyPropertiesFrom (document, nullptr);

    juce::StringArray seen;
    for (const auto& child : document)
    {
        auto copy = child.createCopy();
        if (copy.hasType ("PARAM"))
        {
            const auto id = copy.getProperty ("id").toString();
            if (auto* parameter = apvts.getParameter (id))
            {
                seen.add (id);
                const auto& range = parameter->getNormalisableRange();
                const auto value = (float) copy.getProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()));
                // A non-finite value leaves the parameter as it was.
                const auto applied = std::isfinite (value) ? juce::jlimit (range.start, range.end, value)
                                                           : parameter->convertFrom0to1 (parameter->getValue());
                copy.setProperty ("value", applied, nullptr);
            }
        }
        newState.appendChild (copy, nullptr);
    }

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! seen.contains (ranged->getParameterID()))
                newState.appendChild (juce::ValueTree ("PARAM", { { "id", ranged->getParameterID() },
                                                                  { "value", ranged->convertFrom0to1 (ranged->getDefaultValue()) } }),
                                      nullptr);

    apvts.replaceState (newState);

    // The framework skips a parameter whose raw value already equals the document's,
    // which a modulated raw value can; make every parameter hold the document's value.
    for (const auto& child : apvts.state)
        if (auto* parameter = apvts.getParameter (child.getProperty ("id").toString()))
        {
            const auto normalised = parameter->convertTo0to1 ((float) child.getProperty ("value"));
            if (parameter->getValue() != normalised)
                parameter->setValueNotifyingHost (normalised);
        }
}

void BrisquellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = createStateDocument();
    if (xml == nullptr)
        return;

    // The framework's writer puts a blank between the declaration and the root element;
    // the saved document has none.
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
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (stateType.toString()))
        applyStateDocument (*xml);
}

void BrisquellAudioProcessor::setCurrentProgram (int index)
{
    if (index == 0)
    {
        currentProgram = 0;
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

    currentProgram = index;
    applyStateDocument (*xml);
}

const juce::String BrisquellAudioProcessor::getProgramName (int index)
{
    if (index == 0)
        return "Default";
    if (index >= 1 && index <= (int) factoryPresets.size())
        return factoryPresets[(size_t) index - 1].name;
    return {};
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrisquellAudioProcessor();
}
