#include "modules/sources/WavetableOscSource.h"

#include "modules/sources/WavetableLibrary.h"

void WavetableOscSource::addParametersToLayout (ParameterList& params, const juce::String& prefix)
{
    addCommonParameters (params, prefix);
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { makeId (prefix, "wave"), 0 },
                                                                    prefix + " Wave", WavetableLibrary::names(), 0));
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { makeId (prefix, "mode"), 0 },
                                                                    prefix + " Mode", juce::StringArray { "One-shot", "Loop" }, 1));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { makeId (prefix, "tune"), 0 },
                                                                   prefix + " Tune",
                                                                   juce::NormalisableRange<float> (-24.0f, 24.0f, 1.0f, 1.0f),
                                                                   0.0f));
}

void WavetableOscSource::assignParameters (ParamSource& source, const juce::String& prefix)
{
    assignCommonParameters (source, prefix);
    waveValue = source.getRawParameterValue (makeId (prefix, "wave"));
    modeValue = source.getRawParameterValue (makeId (prefix, "mode"));
    tuneValue = source.getRawParameterValue (makeId (prefix, "tune"));
}

void WavetableOscSource::checkParameters()
{
    checkCommonParameters();
    if (waveValue == nullptr)
        return;
    waveIndex = (int) waveValue->load();
    loop = modeValue->load() > 0.5f;
    tune = tuneValue->load();
}

void WavetableOscSource::onNoteOn()
{
    // TODO(sources): restart the cycle with its fade-in.
}

void WavetableOscSource::renderSource (juce::AudioBuffer<float>& buffer, int start, int num)
{
    // TODO(sources): table playback.
    buffer.setNotClear();
    std::fill (buffer.getWritePointer (0) + start, buffer.getWritePointer (0) + start + num, 0.0f);
}
