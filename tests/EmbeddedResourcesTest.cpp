/*
 * Tests the resources the build embeds in BinaryData. It checks name lookup, the order and size of
 * the name table, the formats and levels of the WAV impulse responses, and the size, alpha and
 * colour of the PNG pictures. It also runs the resource generator found beside the build and
 * compares its output with the embedded bytes. BinaryData::namedResourceList and
 * BinaryData::originalFilenames are indexed in step, so entry i of one names the same resource as
 * entry i of the other.
 */
#include <gtest/gtest.h>

#include "ScratchDirectory.h"
#include "resources/BinaryData.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

TEST (EmbeddedResources, LookupTakesOnlyTheExactName)
{
    // The size starts at -1 so that the test also proves the lookup writes it.
    int size = -1;
    const auto* logo = BinaryData::getNamedResource ("logo686_png", size);
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (size, BinaryData::logo686_pngSize);
    EXPECT_EQ (logo, BinaryData::logo686_png);
    // The first four bytes must be the PNG file signature, which shows the pointer is the start of
    // the image file.
    EXPECT_EQ (std::memcmp (logo, "\x89PNG", 4), 0);

    // "logo686_poH" has the same 31-based hash as "logo686_png": a hash-only lookup returns the logo.
    for (const char* wrong : { "logo686.png", "LOGO686_PNG", "", "logo686_poH", "tube" })
    {
        // The size is reset to -1 for each wrong name, so a 0 afterwards proves that a failed
        // lookup writes zero.
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (wrong, size), nullptr) << wrong;
        EXPECT_EQ (size, 0) << wrong;
    }

    // The mapped name replaces the underscores with a space and a dot, the way the file was named
    // on disk.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Council_Chamber_wav"), "Council Chamber.wav");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("tube"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (EmbeddedResources, TableHoldsEveryResourceInOrder)
{
    // The expected order is two tube pictures, nineteen cabinets, six rooms, eighteen presets,
    // then the logo: 2 + 19 + 6 + 18 + 1 = 46 entries.
    juce::StringArray expected { "tube_png", "tube_bw_png" };
    for (int i = 1; i <= 19; ++i)
        expected.add ("Cab_" + juce::String (i).paddedLeft ('0', 2) + "_wav");
    expected.addArray (juce::StringArray { "Council_Chamber_wav", "Forest_long_wav", "Forest_short_wav", "Rectangular_room_large_wav",
                                           "Rectangular_room_medium_wav", "Rectangular_room_small_wav" });
    const juce::StringArray presets { "AlienChurch_xml",       "BowedGlass_xml",    "CaveStrings_xml",   "CouncilsPiano_xml",
                                      "DistordedBass_xml",     "FeedbackHarp_xml",  "IsThisTB_xml",      "IsThisTBThroughPlates_xml",
                                      "JudgementAwaits_xml",   "OldResonances_xml", "PreparedPiano_xml", "RythmicBow_xml",
                                      "SensitiveSkin_xml",     "Sharp_xml",         "ShockingPluck_xml", "Slappy_xml",
                                      "SurroundedByBells_xml", "XyloStyle_xml" };
    expected.addArray (presets);
    expected.add ("logo686_png");

    ASSERT_EQ (BinaryData::namedResourceListSize, expected.size());
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), expected[i]);
    // Index 2 is the first cabinet, straight after the two tube pictures.
    EXPECT_STREQ (BinaryData::originalFilenames[2], "Cab 01.wav");
}

namespace
{
// Holds the header values expected for one embedded WAV, and a window of lengths in seconds.
struct WavFormat
{
    const char* name;
    int channels;
    // This value is compared exactly, so it must match the header's rate.
    double rate;
    int bits;
    bool isFloat;
    // The length must lie in [minSeconds, maxSeconds]. Cabinets allow up to 2 s, Cab_07 up to 0.01
    // s (441 samples at 44100), and the rooms 1.6 to 5 s.
    double minSeconds, maxSeconds;
};
} // namespace

TEST (EmbeddedResources, ImpulseResponsesHaveTheirListedFormats)
{
    const WavFormat table[] = {
        { "Cab_01_wav", 1, 44100, 24, false, 0, 2 },
        { "Cab_02_wav", 1, 48000, 24, false, 0, 2 },
        { "Cab_03_wav", 1, 48000, 24, false, 0, 2 },
        { "Cab_04_wav", 1, 44100, 24, false, 0, 2 },
        { "Cab_05_wav", 2, 48000, 16, false, 0, 2 },
        { "Cab_06_wav", 2, 48000, 16, false, 0, 2 },
        { "Cab_07_wav", 1, 44100, 24, false, 0, 0.01 },
        { "Cab_08_wav", 1, 44100, 32, true, 0, 2 },
        { "Cab_09_wav", 1, 44100, 32, true, 0, 2 },
        { "Cab_10_wav", 2, 44100, 24, false, 0, 2 },
        { "Cab_11_wav", 2, 44100, 24, false, 0, 2 },
        { "Cab_12_wav", 1, 44100, 24, false, 0, 2 },
        { "Cab_13_wav", 1, 44100, 24, false, 0, 2 },
        { "Cab_14_wav", 1, 44100, 24, false, 0, 2 },
        { "Cab_15_wav", 1, 48000, 32, false, 0, 2 },
        { "Cab_16_wav", 1, 44100, 24, false, 0, 2 },
        { "Cab_17_wav", 1, 44100, 24, false, 0, 2 },
        { "Cab_18_wav", 1, 48000, 32, false, 0, 2 },
        { "Cab_19_wav", 1, 44100, 24, false, 0, 2 },
        { "Council_Chamber_wav", 2, 96000, 32, false, 1.6, 5 },
        { "Forest_long_wav", 2, 48000, 32, false, 1.6, 5 },
        { "Forest_short_wav", 2, 48000, 32, false, 1.6, 5 },
        { "Rectangular_room_large_wav", 2, 48000, 24, false, 1.6, 5 },
        { "Rectangular_room_medium_wav", 2, 48000, 24, false, 1.6, 5 },
        { "Rectangular_room_small_wav", 2, 48000, 24, false, 1.6, 5 },
    };

    juce::WavAudioFormat wav;
    for (const auto& row : table)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (row.name, size);
        ASSERT_NE (data, nullptr) << row.name;
        // The stream points at the embedded bytes without copying them. Passing true lets the
        // format delete the stream if it cannot open it; otherwise the reader owns it.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr) << row.name;
        EXPECT_EQ ((int) reader->numChannels, row.channels) << row.name;
        EXPECT_EQ (reader->sampleRate, row.rate) << row.name;
        EXPECT_EQ ((int) reader->bitsPerSample, row.bits) << row.name;
        EXPECT_EQ (reader->usesFloatingPointData, row.isFloat) << row.name;
        // For example, 96000 samples at 48000 Hz give 2.0 s.
        const auto seconds = (double) reader->lengthInSamples / reader->sampleRate;
        EXPECT_GE (seconds, row.minSeconds) << row.name;
        EXPECT_LE (seconds, row.maxSeconds) << row.name;

        // Not silent, not clipped: a usable response.
        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        // This is the largest absolute sample over every channel and the whole length. It must be
        // above 0.1 and below full scale 1.0.
        const auto peak = samples.getMagnitude (0, samples.getNumSamples());
        EXPECT_GT (peak, 0.1f) << row.name;
        EXPECT_LT (peak, 1.0f) << row.name;
    }
}

TEST (EmbeddedResources, PicturesAreRgbaPngsOfTheirSizes)
{
    struct Picture
    {
        const char* name;
        int width, height;
        bool grey;
    };
    for (const auto& picture :
         { Picture { "tube_png", 484, 480, false }, Picture { "tube_bw_png", 484, 480, true }, Picture { "logo686_png", 269, 227, false } })
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (picture.name, size);
        ASSERT_NE (data, nullptr) << picture.name;
        // Offset 25 is the colour-type byte of the PNG header: an 8-byte signature plus 4 length,
        // 4 chunk-type, 4 width, 4 height and 1 bit-depth bytes.
        EXPECT_EQ ((unsigned char) data[25], 6) << picture.name; // colour type: RGBA
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << picture.name;
        EXPECT_EQ (image.getWidth(), picture.width);
        EXPECT_EQ (image.getHeight(), picture.height);
        EXPECT_TRUE (image.hasAlphaChannel());

        bool anyColour = false, anyTransparent = false;
        // Every fourth pixel in each direction is sampled, which is 121 × 120 pixels for a 484 ×
        // 480 picture.
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
            {
                const auto c = image.getPixelAt (x, y);
                anyTransparent |= c.getAlpha() == 0;
                // A pixel counts as coloured only if it is mostly opaque and its channels differ.
                // A grey picture must therefore have no such pixel, and a coloured one at least
                // one.
                anyColour |= c.getAlpha() > 128 && (c.getRed() != c.getGreen() || c.getGreen() != c.getBlue());
            }
        EXPECT_TRUE (anyTransparent) << picture.name;
        EXPECT_EQ (anyColour, ! picture.grey) << picture.name;
    }
}

TEST (EmbeddedResources, GeneratorWritesTheSameBytesOnEveryRun)
{
    // The generator is looked for one folder above the folder holding the test executable.
    const auto generator = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                               .getParentDirectory()
                               .getParentDirectory()
                               .getChildFile ("BrisquellResourceGenerator");
    if (! generator.existsAsFile())
        GTEST_SKIP() << "no generator beside the build";

    const test::ScratchDirectory scratch ("generated");
    const auto& directory = scratch.folder;
    ASSERT_TRUE (directory.isDirectory());
    juce::ChildProcess run;
    ASSERT_TRUE (run.start (juce::StringArray { generator.getFullPathName(), directory.getFullPathName() }));
    // The wait is at most 60 seconds. If the generator is still running then, the exit-code check
    // is expected to fail.
    run.waitForProcessToFinish (60000);
    EXPECT_EQ (run.getExitCode(), 0u);

    // A fresh run gives, byte for byte, the files embedded by the build (the presets come from
    // their own generator).
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (juce::String (BinaryData::namedResourceList[i]).endsWith ("_xml"))
            continue;
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        juce::MemoryBlock fresh;
        // Each file is looked up under the original filename at the same index as the resource's
        // name.
        ASSERT_TRUE (directory.getChildFile (BinaryData::originalFilenames[i]).loadFileAsData (fresh)) << BinaryData::originalFilenames[i];
        EXPECT_EQ (fresh, juce::MemoryBlock (data, (size_t) size)) << BinaryData::originalFilenames[i];
    }
}
