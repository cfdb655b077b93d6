/*
 * Finds impulse responses among the embedded resources or as absolute-path files, opens readers
 * for them and decodes them to float buffers at the engine rate. External files are checked
 * against their headers before anything is allocated. decode resamples piece by piece through
 * SincResampler, while decodeMono mixes at the file's rate and resamples once. Every resampled
 * result is scaled by levelFactor.
 */
#include "effects/ImpulseResponseLoader.h"

#include "effects/SincResampler.h"
#include "resources/BinaryData.h"

#include <filesystem>

// Tries the exact name first, then a case-insensitive match against every listed resource; size is
// zero whenever null is returned.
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
    // The stream reads the embedded bytes in place without copying them, and the reader takes
    // ownership of the stream.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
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

    // Formats are tried in registration order through canHandleFile. A format that cannot read the
    // stream gives way to the next, but the first that yields a reader decides the outcome, and a
    // file that cannot be opened ends the search.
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

        return plausible (*reader, *format, file.getSize()) ? std::move (reader) : nullptr;
    }
    return {};
}

bool ImpulseResponseLoader::plausible (const juce::AudioFormatReader& reader, const juce::AudioFormat& format, juce::int64 fileSize)
{
    // A header is only a claim: nothing is allocated for it until it is shown to fit the file.
    if (! (reader.sampleRate >= minExternalRate && reader.sampleRate <= maxExternalRate))
        return false;
    // Negative lengths are refused, as are lengths longer than the maximum duration at the claimed
    // rate.
    if (reader.lengthInSamples < 0 || (double) reader.lengthInSamples > maxExternalSeconds * reader.sampleRate)
        return false;
    if (reader.numChannels == 0 || reader.numChannels > 64)
        return false;

    // Uncompressed sample data cannot be larger than the file that holds it. Compressed formats
    // may claim far more (silence packs tightly); the 60 s bound above holds them.
    const auto name = format.getFormatName();
    if (name.containsIgnoreCase ("WAV") || name.containsIgnoreCase ("AIFF"))
    {
        // Example: a stereo 24-bit header gives 2 * 3 = 6 bytes per frame, so a claimed 1,000,000
        // frames needs 6,000,000 bytes and a 1 MB file is refused; below 8 bits a sample still
        // counts as one byte.
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) juce::jmax (1, (int) reader.bitsPerSample / 8);
        if (reader.lengthInSamples * bytesPerFrame > fileSize)
            return false;
    }
    return true;
}

juce::AudioBuffer<float> ImpulseResponseLoader::decode (juce::AudioFormatReader& reader, double engineRate, int maxChannels)
{
    // Lengths beyond int range are clamped; a maxChannels of zero or less keeps every channel.
    const auto frames = (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), reader.lengthInSamples);
    auto channels = (int) reader.numChannels;
    if (maxChannels > 0)
        channels = juce::jmin (channels, maxChannels);

    const auto fileRate = reader.sampleRate;
    // Rates within 1 Hz count as equal, so a 44100.5 Hz file at 44100 Hz is read as is; an engine
    // rate of zero or less also means no resampling.
    const auto needsResampling = engineRate > 0.0 && fileRate > 0.0 && std::abs (fileRate - engineRate) > 1.0;
    if (! needsResampling || channels <= 0 || frames <= 0)
    {
        juce::AudioBuffer<float> buffer (juce::jmax (0, channels), frames);
        buffer.clear();
        if (channels > 0 && frames > 0)
            reader.read (&buffer, 0, frames, 0, true, channels > 1);
        return buffer;
    }

    // Piece by piece: only the result at the engine rate is held whole, never the file at its
    // own (possibly eight times higher) rate.
    const SincResampler resampler (fileRate, engineRate);
    const auto outputFrames = SincResampler::outputFramesFor (frames, fileRate, engineRate);
    juce::AudioBuffer<float> result (channels, outputFrames);
    constexpr int piece = 16384;
    juce::AudioBuffer<float> window;
    for (int first = 0; first < outputFrames; first += piece)
    {
        const auto count = juce::jmin (piece, outputFrames - first);
        // Each piece reads only the input span its output frames draw on, clipped to the file.
        // Example: 40000 output frames are made in pieces of 16384, 16384 and 7232.
        const auto needed = resampler.inputNeeded (first, count).getIntersectionWith ({ 0, frames });
        // At least one sample long, so the channel pointers stay valid when the span is empty;
        // cleared, so an empty span feeds zeros.
        window.setSize (channels, juce::jmax (1, needed.getLength()), false, false, true);
        window.clear();
        if (! needed.isEmpty())
            reader.read (&window, 0, needed.getLength(), needed.getStart(), true, channels > 1);
        for (int ch = 0; ch < channels; ++ch)
            resampler.processPiece (window.getReadPointer (ch), needed.getStart(), needed.getLength(), frames, first, count,
                                    result.getWritePointer (ch, first));
    }
    result.applyGain (levelFactor (fileRate, engineRate));
    return result;
}

juce::AudioBuffer<float> ImpulseResponseLoader::decodeMono (juce::AudioFormatReader& reader, double engineRate)
{
    // Decoded at the file's own rate, so the channels are mixed first and only one channel is
    // resampled.
    auto all = decode (reader, 0.0); // at the file's own rate
    return toEngineRate (mixToMono (all), reader.sampleRate, engineRate);
}

juce::AudioBuffer<float> ImpulseResponseLoader::mixToMono (const juce::AudioBuffer<float>& buffer)
{
    juce::AudioBuffer<float> mono (1, buffer.getNumSamples());
    mono.clear();
    const auto channels = buffer.getNumChannels();
    // Each channel is weighted 1/channels, so the mix is their average; with no channels the
    // result is silence.
    for (int ch = 0; ch < channels; ++ch)
        mono.addFrom (0, 0, buffer, ch, 0, buffer.getNumSamples(), 1.0f / (float) channels);
    return mono;
}

juce::AudioBuffer<float> ImpulseResponseLoader::toEngineRate (juce::AudioBuffer<float> buffer, double fileRate, double engineRate)
{
    // Same 1 Hz tolerance as decode; the buffer comes back unchanged when no resampling is needed.
    const auto needsResampling = engineRate > 0.0 && fileRate > 0.0 && std::abs (fileRate - engineRate) > 1.0;
    if (! needsResampling)
        return buffer;
    auto result = SincResampler::resample (buffer, fileRate, engineRate);
    result.applyGain (levelFactor (fileRate, engineRate));
    return result;
}

// Keeps the sum of the taps, and so the convolved level, about the same across rates: going from
// 96000 Hz to 48000 Hz halves the tap count, and each tap is scaled by 96000 / 48000 = 2.
float ImpulseResponseLoader::levelFactor (double fileRate, double engineRate) noexcept
{
    return (float) (fileRate / engineRate);
}
