#include "modules/resonators/FeedbackMatrix.h"

namespace
{
const juce::String phaseInvertedMark = juce::String::fromUTF8 ("\xc3\x98"); // "Ø"
} // namespace

juce::String FeedbackMatrix::gainToText (float value)
{
    if (std::abs (value) <= 0.0001f)
        return "-inf dB";
    auto text = juce::String (66.0f * std::abs (value) - 60.0f, 1) + " dB";
    return value < 0.0f ? text + " " + phaseInvertedMark : text;
}

float FeedbackMatrix::textToGain (const juce::String& text)
{
    if (text.containsIgnoreCase ("inf"))
        return 0.0f;
    const auto magnitude = juce::jlimit (0.0f, 1.0f, (text.getFloatValue() + 60.0f) / 66.0f);
    return text.contains (phaseInvertedMark) ? -magnitude : magnitude;
}

void FeedbackMatrix::addParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params)
{
    for (int r = 0; r < numRows; ++r)
    {
        const auto row = juce::String (r);
        for (int c = 0; c < numColumns; ++c)
        {
            if (c == r + 4)
                continue;
            const auto column = juce::String (c);
            params.push_back (std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID { "mtx_g_" + row + "_" + column, 0 },
                "Mtx " + row + "<-" + column,
                juce::NormalisableRange<float> (-1.0f, 1.0f, 0.001f, 1.0f),
                0.0f,
                juce::AudioParameterFloatAttributes()
                    .withStringFromValueFunction ([] (float v, int) { return gainToText (v); })
                    .withValueFromStringFunction ([] (const juce::String& t) { return textToGain (t); })));
        }

        params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mtx_level_" + row, 0 },
                                                                       "Res " + row + " Level",
                                                                       juce::NormalisableRange<float> (-60.0f, 6.0f, 0.01f, 1.0f),
                                                                       0.0f));
        params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mtx_pan_" + row, 0 },
                                                                       "Res " + row + " Pan",
                                                                       juce::NormalisableRange<float> (-1.0f, 1.0f, 0.001f, 1.0f),
                                                                       0.0f));
        params.push_back (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "mtx_send_" + row, 0 },
            "Res " + row + " Send",
            juce::NormalisableRange<float> (-60.0f, 12.0f, 0.1f, 1.0f),
            -60.0f,
            juce::AudioParameterFloatAttributes()
                .withLabel ("dB")
                .withStringFromValueFunction ([] (float v, int) { return v <= -59.9f ? juce::String ("-inf") : juce::String (v, 1); })));
    }
}

// TODO(main road): binding, smoothing and mixing.
void FeedbackMatrix::assignParameters (ParamSource&) {}
void FeedbackMatrix::prepare (const juce::dsp::ProcessSpec& spec) { sampleRate = spec.sampleRate; }
void FeedbackMatrix::reset() {}
void FeedbackMatrix::checkParameters() {}
void FeedbackMatrix::mixRow (int, float, int, float*, float*, float*, float*) {}
