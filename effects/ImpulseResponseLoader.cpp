#include "effects/ImpulseResponseLoader.h"

#include "effects/SincResampler.h"
#include "resources/BinaryData.h"

#include <filesystem>

const char* ImpulseResponseLoader::findResource (const juce::String& resourceName, int& size)
{
    size = 0;
    if (auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size))
        return data;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (resourceName.equalsIgnoreCase (BinaryData::namedResourceList[i]))
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

    size = 0;
    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> ImpulseResponseLoader::openResource (const juce::String& resourceName)
{
    int size = 0;
    const auto* data = findResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};

    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
}

std::unique_ptr<juce::AudioFormatReader> ImpulseResponseLoader::openExternal (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    // Asks for the file's kind without opening it: opening a FIFO blocks until a writer comes.
    std::error_code error;
    if (! std::filesystem::is_regular_file (std::filesystem::path (path.toStdString()), error) || error)
        return {};

    const juce::File file (path);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;

        auto stream = file.createInputStream();
        if (stream == nullptr)
            return {};

        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader == nullptr)
            continue;

        if (reader->sampleRate <= 0.0 || (double) reader->lengthInSamples > maxExternalSeconds * reader->sampleRate)
            return {};
        return reader;
    }
    return {};
}

juce::AudioBuffer<float> ImpulseResponseLoader::decode (juce::AudioFormatReader& reader, double engineRate, int maxChannels)
{
    const auto frames = (int) juce::jmin (reader.lengthInSamples, (juce::int64) std::numeric_limits<int>::max());
    auto channels = (int) reader.numChannels;
    if (maxChannels > 0)
        channels = juce::jmin (channels, maxChannels);

    juce::AudioBuffer<float> buffer (channels, juce::jmax (0, frames));
    buffer.clear();
    if (channels > 0 && frames > 0)
        reader.read (&buffer, 0, frames, 0, true, channels > 1);

    return toEngineRate (std::move (buffer), reader.sampleRate, engineRate);
}

juce::AudioBuffer<float> ImpulseResponseLoader::mixToMono (const juce::AudioBuffer<float>& buffer)
{
    juce::AudioBuffer<float> mono (1, buffer.getNumSamples());
    mono.clear();
    const auto channels = buffer.getNumChannels();
    for (int ch = 0; ch < channels; ++ch)
        mono.addFrom (0, 0, buffer, ch, 0, buffer.getNumSamples(), 1.0f / (float) channels);
    return mono;
}

juce::AudioBuffer<float> ImpulseResponseLoader::toEngineRate (juce::AudioBuffer<float> buffer, double fileRate, double engineRate)
{
    const auto needsResampling = engineRate > 0.0 && fileRate > 0.0 && std::abs (fileRate - engineRate) > 1.0;
    if (! needsResampling)
        return buffer;
    return SincResampler::resample (buffer, fileRate, engineRate);
}
