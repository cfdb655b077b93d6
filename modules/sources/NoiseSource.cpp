#include "modules/sources/NoiseSource.h"

void NoiseSource::renderSource (juce::AudioBuffer<float>& buffer, int start, int num)
{
    buffer.setNotClear();
    auto* out = buffer.getWritePointer (0);
    for (int i = start; i < start + num; ++i)
        out[i] = random.nextFloat() - 0.5f;
}
