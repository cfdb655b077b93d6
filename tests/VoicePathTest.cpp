#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Renderer.h"
#include "modules/resonators/ResonatorFactory.h"

#include <cmath>
#include <vector>

namespace
{
struct RowTopology
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

// A patch played with notes that overlap, steal, release and glide, matrix cells and levels
// that move mid-note and a resonator type that changes, in host blocks that do not divide the prepared size. No noise
// sources: each instance seeds its own, so two renders would differ anyway.
juce::AudioBuffer<float> renderTopology (const RowTopology& topology, bool wholeStretchRows)
{
    test::Renderer r (48000.0, 256);
    for (const auto& [id, value] : topology.settings)
    {
        EXPECT_NE (r.processor.apvts.getParameter (id), nullptr) << id;
        r.set (id, value);
    }
    r.set ("portamento", 40.0f);
    r.prepare (48000.0, 256);
    r.hostBlockSize = 97;
    r.input = [] (int channel, juce::int64 sample) { return 0.3f * std::sin (0.01f * (float) sample + (float) channel); };
    for (int v = 0; v < 8; ++v)
        r.voice (v).wholeStretchRows = wholeStretchRows;

    for (int k = 0; k < 10; ++k)
        r.noteOn (300 * k, 40 + 5 * k, 0.5f + 0.05f * (float) k);
    r.noteOff (9000, 45);
    r.noteOff (14000, 40);
    r.noteOn (15000, 45, 0.9f); // steals a voice while the others still ring
    r.noteOff (30000, 50);
    r.beforeBlock = [&r] (juce::int64 start) {
        if (start >= 12000 && start < 12097)
        {
            r.set ("mtx_g_1_4", -0.4f);
            r.set ("mtx_g_0_0", 0.2f);
            r.set ("mtx_level_2", -9.0f);
            r.set ("res0_level", -4.0f);
            r.set ("mtx_pan_1", 0.6f);
            r.set ("res1_level", -8.0f);
        }
        // Mid-ramp, a silent row becomes a sounding one: its ramps must have kept time.
        if (start >= 12400 && start < 12497)
            r.set ("res1_type", (float) ResonatorFactory::indexOf ("Plate"));
    };
    return r.render (40000);
}
} // namespace

// Rows without feedback run a whole stretch at once; rows in a loop go sample by sample
// and hear the others one sample late, exactly as when every row goes sample by sample.
TEST (VoicePath, RowsRenderedWholeEqualTheSampleBySampleLoop)
{
    const auto type = [] (const char* id) { return (float) ResonatorFactory::indexOf (id); };
    const std::vector<RowTopology> topologies {
        { "one plate from its source", { { "src0_type", 1.0f }, { "res0_type", type ("Plate") }, { "mtx_g_0_0", 0.9f } } },
        { "a chain of types into two rows in a loop",
          { { "src0_type", 1.0f },
            { "src1_type", 4.0f },
            { "src3_type", 1.0f },
            { "res0_type", type ("Plate") },
            { "res1_type", type ("Waveguide") },
            { "res2_type", type ("BeamString") },
            { "res3_type", type ("Membrane") },
            { "mtx_g_0_0", 0.9f },
            { "mtx_g_1_4", 0.6f },
            { "mtx_g_1_1", 0.3f },
            { "mtx_g_2_5", -0.7f },
            { "mtx_g_3_3", 0.8f },
            { "mtx_g_3_6", 0.5f },
            { "mtx_g_2_7", -0.3f },
            { "mtx_g_3_8", 0.4f },
            { "mtx_send_3", 0.0f } } },
        { "two rows in a loop, a row after them and a global one",
          { { "src0_type", 1.0f },
            { "src2_type", 5.0f },
            { "res0_type", type ("Plate") },
            { "res1_type", type ("Membrane") },
            { "res2_type", type ("Plate") },
            { "res3_type", type ("Waveguide") },
            { "res3_global", 1.0f },
            { "mtx_g_0_0", 0.9f },
            { "mtx_g_0_5", 0.5f },
            { "mtx_g_1_4", -0.5f },
            { "mtx_g_0_7", 0.6f },
            { "mtx_g_2_5", 0.7f },
            { "mtx_g_2_2", 0.6f },
            { "mtx_g_3_6", 0.6f },
            { "mtx_send_1", 0.0f } } },
    };

    for (const auto& topology : topologies)
    {
        const auto whole = renderTopology (topology, true);
        const auto reference = renderTopology (topology, false);
        ASSERT_GT (measure::rms (reference.getReadPointer (0), reference.getNumSamples()), 1.0e-3) << topology.name;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_EQ (whole.getSample (c, i), reference.getSample (c, i)) << topology.name << ", channel " << c << ", sample " << i;
    }
}
