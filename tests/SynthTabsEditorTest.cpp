#include "EditorHarness.h"
#include "PanelInspection.h"

#include "ui/BrisquellTheme.h"
#include "ui/resonators/ResonatorSlotComponent.h"
#include "ui/sources/SourceSlotComponent.h"
#include "ui/tabs/FeedbackMatrixComponent.h"

#include <gtest/gtest.h>

namespace
{
// Four different sources into four different resonators, cross-fed and sent: a patch that
// sounds on every tab, held at a note while the pictures are taken.
void playSoundingPatch (test::Renderer& renderer)
{
    const std::pair<const char*, float> patch[] = {
        { "src0_type", 1.0f },           { "src1_type", 2.0f },          { "src2_type", 3.0f },
        { "src3_type", 5.0f },           { "src1_Noise_level", -18.0f }, { "src2_Cracks_density", 3000.0f },
        { "src0_Wavetable_tune", 7.0f }, { "res0_type", 2.0f },          { "res1_type", 3.0f },
        { "res2_type", 4.0f },           { "res3_type", 5.0f },          { "res1_global", 1.0f },
        { "res2_level", -6.0f },         { "mtx_g_0_0", 0.9f },          { "mtx_g_1_1", 0.8f },
        { "mtx_g_2_2", 0.85f },          { "mtx_g_2_1", 0.6f },          { "mtx_g_3_0", 0.7f },
        { "mtx_g_1_4", -0.6f },          { "mtx_g_2_8", 0.5f },          { "mtx_pan_0", -0.5f },
        { "mtx_pan_3", 0.7f },           { "mtx_send_0", -12.0f },       { "mtx_send_2", -6.0f },
    };
    for (const auto& [id, value] : patch)
        renderer.set (id, value);
    // Voices copy source, resonator and matrix values when audio is prepared.
    renderer.prepare (renderer.sampleRate, renderer.hostBlockSize);
    renderer.noteOn (0, 48, 0.9f);
    renderer.noteOn (0, 55, 0.9f);
    renderer.render (22050);
}
} // namespace

// The three synth tabs in the real editor, playing: pictures for a person to look at, and
// the checks a picture cannot make by itself.
TEST (SynthTabs, SnapshotsOfTheEditorPlayingAPatch)
{
    test::EditorRig rig;
    playSoundingPatch (rig.renderer);
    auto& editor = *rig.editor;

    for (auto& slot : editor.resonatorSlots)
        EXPECT_TRUE (slot->refreshMeter());
    EXPECT_GT (editor.matrixTab->refreshMeters(), 8);

    // Every meter of a sounding resonator shows a level; the matrix cell fed by a sounding
    // source shows one too.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_GT (editor.resonatorSlots[k]->levelMeter.levelDb, -60.0f) << k;
    EXPECT_GT (editor.matrixTab->cellMeters[0][0]->levelDb, -48.0f);
    EXPECT_EQ (editor.matrixTab->cellMeters[0][1]->levelDb, -100.0f) << "gain 0";

    editor.tabs.setCurrentTabIndex (0);
    const auto sources = test::snapshot (editor, "tabs_sources");
    editor.tabs.setCurrentTabIndex (1);
    const auto resonators = test::snapshot (editor, "tabs_resonators");
    editor.tabs.setCurrentTabIndex (2);
    const auto matrix = test::snapshot (editor, "tabs_matrix");

    // The accent reached the panels that were hidden when the editor applied it: source
    // slot 2 shows its crackle in pink, resonator slot 3 its beam in purple.
    const auto& cracks = *editor.sourceSlots[2];
    ASSERT_EQ (test::visiblePanels (cracks.panels), std::vector<int> { 2 });
    auto* density = test::descendantsOf<qorl::QorlSlider> (*cracks.panels[2]).front();
    EXPECT_EQ (density->findColour (juce::Slider::trackColourId), juce::Colour (0xffe0586f));
    EXPECT_GT (test::countPixels (sources, test::boundsIn (*density, editor), juce::Colour (0xffe0586f)), 20);

    auto* beam = test::descendantsOf<qorl::QorlSlider> (*editor.resonatorSlots[3]->panels[5])[4];
    EXPECT_GT (test::countPixels (resonators, test::boundsIn (*beam, editor), BrisquellTheme::resonatorColour (3)), 20);

    // The resonator meters fill from the bottom in the slot's colour.
    auto& meter = editor.resonatorSlots[0]->levelMeter;
    auto meterArea = test::boundsIn (meter, editor);
    EXPECT_GT (test::countPixels (resonators, meterArea.removeFromBottom (4), BrisquellTheme::resonatorColour (0)), 8);

    // The matrix meter of row 0 column 0 is lit in the first source's colour.
    const auto cellMeter = test::boundsIn (*editor.matrixTab->cellMeters[0][0], editor);
    EXPECT_GT (test::countPixels (matrix, cellMeter, BrisquellTheme::sourceColour (0)), 10);
}

TEST (SynthTabs, EditorOpensOnTheProcessorsTypes)
{
    test::EditorRig rig;
    rig.renderer.set ("src3_type", 2.0f);
    rig.renderer.set ("res2_type", 4.0f);
    rig.deleteEditor();
    rig.editor.reset (dynamic_cast<BrisquellAudioProcessorEditor*> (rig.processor.createEditorIfNeeded()));
    ASSERT_NE (rig.editor, nullptr);
    EXPECT_EQ (test::visiblePanels (rig.editor->sourceSlots[3]->panels), std::vector<int> { 1 });
    EXPECT_EQ (test::visiblePanels (rig.editor->resonatorSlots[2]->panels), std::vector<int> { 4 });
    EXPECT_TRUE (test::visiblePanels (rig.editor->sourceSlots[0]->panels).empty()) << "Off by default";
}

// The tabs poll the processor's meters on their own timers, also while hidden.
TEST (SynthTabs, TimersPollTheProcessorsMeters)
{
    test::EditorRig rig;
    rig.renderer.set ("mtx_g_3_8", 1.0f);
    for (auto& level : rig.processor.meterLevels)
        level.store (0.5f);
    auto& resonatorMeter = rig.editor->resonatorSlots[2]->levelMeter;
    auto& cellMeter = *rig.editor->matrixTab->cellMeters[3][8];
    test::pumpUntil ([&] { return resonatorMeter.levelDb > -50.0f && cellMeter.levelDb > -50.0f; });
    EXPECT_NEAR (rig.editor->resonatorSlots[2]->levelMeter.levelDb, -6.0206f, 1e-3);
    EXPECT_NEAR (rig.editor->matrixTab->cellMeters[3][8]->levelDb, -0.0206f, 1e-3);
}
