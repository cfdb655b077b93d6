#include "modules/sources/PluginInputSource.h"

#include <cmath>

void PluginInputSource::setInputPointers (const float* left, const float* right)
{
    inputLeft = left;
    inputRight = right;
}

void PluginInputSource::renderSource (juce::AudioBuffer<float>& buffer, int start, int num)
{
    buffer.setNotClear();
    auto* out = buffer.getWritePointer (0) + start;
    const auto* in = channel == 0 ? inputLeft : inputRight;

    if (in == nullptr)
    {
        std::fill (out, out + num, 0.0f);
        return;
    }

    // One NaN from the host would otherwise poison the source filter for the session.
    for (int i = 0; i < num; ++i)
        out[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
}
