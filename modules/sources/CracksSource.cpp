/*
 * Registers one density parameter beside the common ones and reads it each block as a whole
 * number. Each rendered sample is then either a random click or silence, decided by one integer
 * drawn per sample.
 */
#include "modules/sources/CracksSource.h"

#include "core/ParameterTable.h"

namespace
{
constexpr auto densitySpec = brisquell::continuous (0, "density", " Density", { 1.0f, 5000.0f, 1.0f, 0.4f }, 200.0f);
}

void CracksSource::addParametersToLayout (ParameterList& params, const juce::String& prefix)
{
    addCommonParameters (params, prefix);
    brisquell::addParameters (params, std::span (&densitySpec, 1), prefix, 0);
}

void CracksSource::assignParameters (ParamSource& source, const juce::String& prefix)
{
    assignCommonParameters (source, prefix);
    densityValue = brisquell::rawValue (source, densitySpec, prefix);
}

void CracksSource::checkParameters()
{
    checkCommonParameters();
    if (densityValue != nullptr)
        density = (int) densityValue->load();
}

void CracksSource::prepareImpl (const juce::dsp::ProcessSpec& newSpec)
{
    samplesPerMinute = (int) (60.0 * newSpec.sampleRate);
    level = newSpec.sampleRate > 0.0 ? (float) (newSpec.sampleRate / 48000.0) : 1.0f;
}

void CracksSource::renderSource (juce::AudioBuffer<float>& buffer, int start, int num)
{
    buffer.setNotClear();
    auto* out = buffer.getWritePointer (0);
    for (int i = start; i < start + num; ++i)
    {
        // A sample clicks when r, drawn from [0, samplesPerMinute), is at most density, so the
        // chance is (density + 1) / samplesPerMinute. At 48 kHz with density 200 that is 201 in 2
        // 880 000, about 201 a minute; jmax keeps nextInt's bound at 1 or more.
        const auto r = random.nextInt (juce::jmax (1, samplesPerMinute));
        out[i] = r <= density ? (2.0f * random.nextFloat() - 1.0f) * level : 0.0f;
    }
}
