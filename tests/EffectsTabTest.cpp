#include "EditorHarness.h"
#include "PanelInspection.h"
#include "ParameterTree.h"
#include "TextPaint.h"

#include "effects/Compressor.h"
#include "effects/EffectAdapter.h"
#include "effects/EffectFactory.h"
#include "effects/Limiter.h"
#include "effects/StereoDelay.h"
#include "effects/Transient.h"
#include "engine/BrisquellAudioProcessor.h"
#include "resources/BinaryData.h"
#include "ui/effects/CabComponent.h"
#include "ui/effects/CompressorComponent.h"
#include "ui/effects/ConvolReverbComponent.h"
#include "ui/effects/EffectPanelTable.h"
#include "ui/effects/EqualizerComponent.h"
#include "ui/effects/LimiterComponent.h"
#include "ui/effects/OctComponent.h"
#include "ui/effects/StereoDelayComponent.h"
#include "ui/effects/TransientComponent.h"
#include "ui/effects/TubeComponent.h"
#include "ui/tabs/EffectsTabComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The tab's size inside the editor at its default 1280 x 700: the tab frame's page.
constexpr int tabWidth = 1278, tabHeight = 569;

enum Row { delayRow = 0, tubeRow, eqRow, octRow, compRow, limitRow, transientRow, cabRow, reverbRow };

void setParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue)
{
    auto* parameter = tree.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The tab painted inside the editor, as a person sees it, written for a person to look at.
juce::Image editorPicture (BrisquellAudioProcessorEditor& editor, const juce::String& name)
{
    editor.tabs.setCurrentTabIndex (3);
    return test::snapshot (editor, name);
}

template <typename Adapter>
auto& liveDsp (EffectChain& chain, int slot, int row)
{
    return dynamic_cast<Adapter&> (*chain.slots[(size_t) slot].effects[(size_t) row]).dsp;
}

// The editor on a prepared processor, with its effects tab. Built once: the tab makes 72
// effects and 72 panels.
class EffectsTab : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        rig = new test::EditorRig();
        processor = &rig->processor;
        tab = rig->editor->effectsTab.get();
    }

    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
    }

    // Every slot back to "Off" and nothing selected.
    void SetUp() override
    {
        for (auto chain : { "bus", "master" })
            for (int j = 0; j < 4; ++j)
                setParameter (processor->apvts, chain + juce::String ("_fx") + juce::String (j) + "_type", 0.0f);
        tab->selectedSlot = -1;
        for (auto& entry : tab->entries)
            entry->selectButton.setToggleState (false, juce::dontSendNotification);
        tab->refreshRightPanel();
    }

    static void setType (const juce::String& chain, int slot, int row)
    {
        setParameter (processor->apvts, chain + "_fx" + juce::String (slot) + "_type", (float) row + 1.0f);
    }

    static std::vector<juce::Component*> visiblePanels()
    {
        std::vector<juce::Component*> shown;
        for (auto& entry : tab->entries)
            for (auto& panel : entry->panels)
                if (panel != nullptr && panel->isVisible())
                    shown.push_back (panel.get());
        return shown;
    }

    static int selectButtonsOn()
    {
        int on = 0;
        for (auto& entry : tab->entries)
            on += entry->selectButton.getToggleState() ? 1 : 0;
        return on;
    }

    static inline test::EditorRig* rig = nullptr;
    static inline BrisquellAudioProcessor* processor = nullptr;
    static inline EffectsTabComponent* tab = nullptr;
};
} // namespace

// The panel table is kept by hand beside the factory: a row out of order would give a slot
// the wrong panel, or a panel the wrong effect.
TEST (EffectPanelTable, FollowsTheFactoryAndRefusesAnotherType)
{
    const auto& types = EffectFactory::types();
    const auto& rows = EffectPanelTable::rows();
    ASSERT_EQ (rows.size(), types.size());

    BrisquellAudioProcessor processor;
    for (size_t k = 0; k < types.size(); ++k)
    {
        EXPECT_EQ (rows[k].name, types[k].name);
        auto own = types[k].create();
        const auto prefix = "bus_fx0_" + types[k].name;
        own->assignParameters (processor.apvts, prefix);
        auto panel = rows[k].makeEditor (*own, *processor.busChain.slots[0].effects[k], processor.apvts, prefix);
        EXPECT_NE (panel, nullptr) << types[k].name;
    }

    // Handed the effects of another row: no panel, and an assertion where they are reported.
    struct CountingLogger : juce::Logger
    {
        void logMessage (const juce::String& message) override { assertions += message.contains ("JUCE Assertion failure") ? 1 : 0; }
        int assertions = 0;
    } logger;
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (&logger);
    auto wrong = types[compRow].create();
    auto panel = rows[limitRow].makeEditor (*wrong, *processor.busChain.slots[0].effects[compRow], processor.apvts, "bus_fx0_Limit");
    juce::Logger::setCurrentLogger (previous);
    EXPECT_EQ (panel, nullptr);
#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
    EXPECT_EQ (logger.assertions, 1);
#endif
}

// How much brighter the card's outline makes its left edge, at the height of a centred
// 600 x 300 panel, than the background just outside it: none without a card.
int cardEdgeContrast (const juce::Image& editorImage)
{
    const auto edge = editorImage.getPixelAt (1 + 449 - 14, 30 + 284);
    const auto outside = editorImage.getPixelAt (1 + 449 - 20, 30 + 284);
    return (int) edge.getGreen() - (int) outside.getGreen();
}

TEST (EffectsTabOpening, ShowsTheHintAndNoPanel)
{
    test::EditorRig fresh;
    auto& tab = *fresh.editor->effectsTab;
    EXPECT_EQ (tab.getBounds(), juce::Rectangle<int> (1, 30, tabWidth, tabHeight));
    EXPECT_TRUE (tab.hintLabel.isVisible());
    EXPECT_EQ (tab.hintLabel.getBounds(), juce::Rectangle<int> (228, 8, 1042, 553));
    EXPECT_EQ (tab.selectedSlot, -1);
    int childPanels = 0, shown = 0;
    for (auto& entry : tab.entries)
    {
        EXPECT_FALSE (entry->selectButton.getToggleState());
        for (auto& panel : entry->panels)
        {
            childPanels += panel->getParentComponent() == &tab ? 1 : 0;
            shown += panel->isVisible() ? 1 : 0;
        }
    }
    EXPECT_EQ (childPanels, 72);
    EXPECT_EQ (shown, 0);
    EXPECT_LE (std::abs (cardEdgeContrast (editorPicture (*fresh.editor, "effects-tab-hint"))), 2);
}

// Bus rows at 30, 59, 88, 117, the toggle at 152, the slider at 181, "MASTER" at 221 and
// the master rows at 243 to 330; a short tab gives the later elements what is left, then 0.
TEST_F (EffectsTab, LeftColumnStacksFromTheTop)
{
    struct Case
    {
        int height;
        juce::Component* component;
        juce::Rectangle<int> expected;
    };
    auto& e = tab->entries;
    const Case cases[] = {
        { tabHeight, &tab->sendLabel, { 8, 8, 204, 18 } },
        { tabHeight, &e[0]->typeBox, { 8, 30, 175, 26 } },
        { tabHeight, &e[0]->selectButton, { 186, 30, 26, 26 } },
        { tabHeight, &e[3]->typeBox, { 8, 117, 175, 26 } },
        { tabHeight, &tab->postMasterToggle, { 8, 152, 204, 26 } },
        { tabHeight, tab->sendLevelSlider.get(), { 8, 181, 204, 26 } },
        { tabHeight, &tab->masterLabel, { 8, 221, 204, 18 } },
        { tabHeight, &e[4]->typeBox, { 8, 243, 175, 26 } },
        { tabHeight, &e[7]->selectButton, { 186, 330, 26, 26 } },
        // 100 high: 84 to share; the third bus row gets 84 - 18 - 4 - 29 - 29 = 4 pixels.
        { 100, &e[2]->typeBox, { 8, 88, 175, 4 } },
        { 100, &e[3]->typeBox, { 8, 92, 175, 0 } },
        { 100, &tab->masterLabel, { 8, 92, 204, 0 } },
    };
    for (const auto& c : cases)
    {
        tab->setSize (tabWidth, c.height);
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.height << " " << c.component->getBounds().toString();
    }
    tab->setSize (tabWidth, tabHeight);
}

// The send controls are bound: the toggle and the bar move with their parameters.
TEST_F (EffectsTab, SendControlsFollowTheirParameters)
{
    setParameter (processor->apvts, "bus_postMaster", 1.0f);
    EXPECT_TRUE (tab->postMasterToggle.getToggleState());
    setParameter (processor->apvts, "bus_postMaster", 0.0f);
    EXPECT_FALSE (tab->postMasterToggle.getToggleState());
    setParameter (processor->apvts, "bus_outVol", -12.0f);
    EXPECT_NEAR (tab->sendLevelSlider->getValue(), -12.0, 0.01);
}

TEST_F (EffectsTab, SelectingMasterSlotTwoShowsItsLiveCompressor)
{
    setType ("master", 2, compRow);
    tab->entries[6]->selectButton.onClick();

    ASSERT_EQ (visiblePanels().size(), 1u);
    auto* panel = dynamic_cast<CompressorComponent*> (visiblePanels().front());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel, tab->entries[6]->panels[compRow].get());
    EXPECT_FALSE (tab->hintLabel.isVisible());
    EXPECT_EQ (selectButtonsOn(), 1);
    EXPECT_TRUE (tab->entries[6]->selectButton.getToggleState());
    // (1278 - 16 - 220 - 600) / 2 = 221 and (569 - 16 - 300) / 2 = 126.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (449, 134, 600, 300));

    auto& live = liveDsp<EffectAdapter<Compressor>> (processor->masterChain, 2, compRow);
    EXPECT_EQ (&panel->live, &live);
    EXPECT_EQ (panel->prefix, "master_fx2_Comp");
    setParameter (processor->apvts, "master_fx2_Comp_Comp_Thresh", -42.0f);
    EXPECT_NEAR (panel->threshSlider.getValue(), -42.0, 0.01);

    // The readout follows audio processed by that slot's instance in the processor.
    setParameter (processor->apvts, "master_fx2_Comp_Comp_On", 1.0f);
    setParameter (processor->apvts, "master_fx2_Comp_Comp_Ratio", 20.0f);
    auto& adapter = *processor->masterChain.slots[2].effects[compRow];
    adapter.checkParameters();
    juce::AudioBuffer<float> loud (2, 4800);
    for (int i = 0; i < loud.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            loud.setSample (ch, i, 0.9f * std::sin (0.05f * (float) i));
    adapter.process (loud);
    panel->timerCallback();
    EXPECT_LT (panel->gainMeter.levelDb, -10.0f);
    EXPECT_EQ (panel->gainMeter.colour, juce::Colours::red);

    // The card is painted around the panel.
    const auto picture = editorPicture (*rig->editor, "effects-tab-master2-comp");
    EXPECT_GT (cardEdgeContrast (picture), 15);
    // The lit select button stands out from the others.
    const auto lit = picture.getPixelAt (1 + 186 + 4, 30 + 301 + 8), unlit = picture.getPixelAt (1 + 186 + 4, 30 + 272 + 8);
    EXPECT_GT (lit.getBrightness() - unlit.getBrightness(), 0.3f) << lit.toString() << " " << unlit.toString();
    setParameter (processor->apvts, "master_fx2_Comp_Comp_On", 0.0f);
    setParameter (processor->apvts, "master_fx2_Comp_Comp_Thresh", 0.0f);
    setParameter (processor->apvts, "master_fx2_Comp_Comp_Ratio", 1.0f);
}

TEST_F (EffectsTab, TypeChangesSwapThePanelOnlyInTheSelectedSlot)
{
    tab->entries[0]->selectButton.onClick();
    EXPECT_TRUE (tab->hintLabel.isVisible()); // "Off" keeps the hint
    EXPECT_TRUE (visiblePanels().empty());

    setType ("bus", 0, tubeRow);
    ASSERT_EQ (visiblePanels().size(), 1u);
    EXPECT_EQ (visiblePanels().front(), tab->entries[0]->panels[tubeRow].get());

    // Another slot's type: the right side stays as it was.
    setType ("bus", 1, delayRow);
    setType ("master", 3, octRow);
    ASSERT_EQ (visiblePanels().size(), 1u);
    EXPECT_EQ (visiblePanels().front(), tab->entries[0]->panels[tubeRow].get());

    // The selected slot's type, as automation or a preset moves it: the panel follows.
    setType ("bus", 0, limitRow);
    ASSERT_EQ (visiblePanels().size(), 1u);
    EXPECT_EQ (visiblePanels().front(), tab->entries[0]->panels[limitRow].get());
    EXPECT_EQ (visiblePanels().front()->getBounds(), juce::Rectangle<int> (489, 144, 520, 280));

    // And back: the same panel object, still bound.
    setType ("bus", 0, tubeRow);
    auto* tube = dynamic_cast<TubeComponent*> (visiblePanels().front());
    ASSERT_NE (tube, nullptr);
    setParameter (processor->apvts, "bus_fx0_Tube_Tube_Drive", 12.0f);
    EXPECT_NEAR (tube->driveSlider.getValue(), 12.0, 0.01);
    setParameter (processor->apvts, "bus_fx0_Tube_Tube_Drive", 0.0f);

    setType ("bus", 0, -1);
    EXPECT_TRUE (tab->hintLabel.isVisible());
    EXPECT_TRUE (visiblePanels().empty());

    // Selecting another slot moves the one lit button.
    tab->entries[5]->selectButton.onClick();
    EXPECT_EQ (selectButtonsOn(), 1);
    EXPECT_TRUE (tab->entries[5]->selectButton.getToggleState());
}

// Each type centred in the right area (1042 x 553 from (228, 8)) at the default size, its card
// (14 px round the panel) inside the area too: the equaliser, taller than the area, takes the
// area's height less the card's. A tab 236 wide leaves no width for any panel.
TEST_F (EffectsTab, PanelBoundsForEveryTypeAtTheDefaultSize)
{
    struct Case
    {
        int row;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { delayRow, { 449, 134, 600, 300 } },     { tubeRow, { 429, 134, 640, 300 } }, { eqRow, { 449, 22, 600, 525 } },
        { octRow, { 489, 124, 520, 320 } },       { compRow, { 449, 134, 600, 300 } }, { limitRow, { 489, 144, 520, 280 } },
        { transientRow, { 509, 134, 480, 300 } }, { cabRow, { 449, 84, 600, 400 } },   { reverbRow, { 449, 84, 600, 400 } },
    };
    tab->entries[4]->selectButton.onClick();
    for (const auto& c : cases)
    {
        setType ("master", 0, c.row);
        ASSERT_EQ (visiblePanels().size(), 1u);
        EXPECT_EQ (visiblePanels().front(), tab->entries[4]->panels[(size_t) c.row].get());
        EXPECT_EQ (visiblePanels().front()->getBounds(), c.expected) << EffectFactory::types()[(size_t) c.row].name;
        EXPECT_TRUE (tab->hintLabel.getBounds().contains (c.expected.expanded (14))) << EffectFactory::types()[(size_t) c.row].name;
    }

    tab->setSize (236, tabHeight);
    EXPECT_EQ (visiblePanels().front()->getBounds(), juce::Rectangle<int> (228, 84, 0, 400));
    tab->setSize (tabWidth, 300);
    EXPECT_EQ (visiblePanels().front()->getBounds(), juce::Rectangle<int> (449, 22, 600, 256)) << "a short tab";
    tab->setSize (tabWidth, tabHeight);
    EXPECT_EQ (visiblePanels().front()->getBounds(), juce::Rectangle<int> (449, 84, 600, 400));
}

// The gradient's two ends sit exactly on the bottom-left and top-right corners; every panel
// has its own tint and number of darkenings. Also writes each panel's picture with its "On"
// lit, for a person to look at.
TEST_F (EffectsTab, PanelsPaintTheirTintedGradientAndSnapshots)
{
    struct Case
    {
        int row;
        juce::Colour tint;
        int darkenings;
        const char* onId;
    };
    const Case cases[] = {
        { delayRow, juce::Colour (0xff264026), 3, "_Del_On" },
        { tubeRow, juce::Colours::orange.darker (4.0f), 3, "_Tube_On" },
        { eqRow, juce::Colours::cyan.darker (3.0f), 3, "_EQ_On" },
        { octRow, juce::Colour (0xff8c64dc).darker (3.0f), 2, "_Oct_On" },
        { compRow, juce::Colours::red.darker (4.0f), 3, "_Comp_On" },
        { limitRow, juce::Colours::orange.darker (4.0f), 3, "_Lim_On" },
        { transientRow, juce::Colours::orange.darker (4.0f), 3, "_Trans_On" },
        { cabRow, juce::Colours::orange.darker (4.0f), 2, "_Cab_On" },
        { reverbRow, juce::Colours::yellow.darker (3.0f), 3, "_Rev_On" },
    };
    for (const auto& c : cases)
    {
        const auto& type = EffectFactory::types()[(size_t) c.row];
        setParameter (processor->apvts, "bus_fx1_" + type.name + c.onId, 1.0f);
        auto& panel = *tab->entries[1]->panels[(size_t) c.row];
        panel.setSize (type.editorWidth, type.editorHeight);
        if (auto* timer = dynamic_cast<juce::Timer*> (&panel))
        {
            // Readouts as a playing slot gives them: on, 6 dB of reduction, 100 BPM.
            auto& live = *processor->busChain.slots[1].effects[(size_t) c.row];
            if (auto* comp = dynamic_cast<EffectAdapter<Compressor>*> (&live))
                comp->dsp.currentGain = 0.5f, comp->dsp.enabled = true;
            if (auto* lim = dynamic_cast<EffectAdapter<Limiter>*> (&live))
                lim->dsp.currentGain = 0.5f, lim->dsp.enabled = true;
            if (auto* trans = dynamic_cast<EffectAdapter<Transient>*> (&live))
                trans->dsp.currentGain = 2.0f, trans->dsp.enabled = true;
            if (auto* delay = dynamic_cast<EffectAdapter<StereoDelay>*> (&live))
                delay->dsp.bpm = 100.0;
            timer->timerCallback();
        }
        auto image = test::snapshot (panel, "effect-panel-" + type.name);

        auto dark = c.tint;
        for (int i = 0; i < c.darkenings; ++i)
            dark = dark.darker (0.4f);
        const auto w = image.getWidth(), h = image.getHeight();
        EXPECT_TRUE (test::near (image.getPixelAt (0, h - 1), dark, 1)) << type.name << " " << image.getPixelAt (0, h - 1).toString();
        EXPECT_TRUE (test::near (image.getPixelAt (w - 1, 0), c.tint, 1)) << type.name << " " << image.getPixelAt (w - 1, 0).toString();
        // Half-way on the main diagonal, clear of the controls' margin.
        const auto middle = dark.interpolatedWith (c.tint, 0.5f);
        EXPECT_TRUE (test::near (image.getPixelAt (w - 2, h - 2), middle, 2)) << type.name;
        setParameter (processor->apvts, "bus_fx1_" + type.name + c.onId, 0.0f);
    }
}

// Gain 1 is 0 dB, 0.01 is -40 dB; zero and NaN show the floor. Grey while the live effect
// is off, its own colour while on.
TEST_F (EffectsTab, DynamicsMetersShowTheLiveGain)
{
    struct Case
    {
        float gain;
        float expectedDb;
    };
    const Case cases[] = { { 1.0f, 0.0f },     { 0.01f, -40.0f },   { 0.0f, -100.0f }, { std::nanf (""), -100.0f },
                           { -0.5f, -100.0f }, { 1.0e-6f, -100.0f } }; // -120 dB: the floor

    auto& e = *tab->entries[3];
    auto& comp = dynamic_cast<CompressorComponent&> (*e.panels[compRow]);
    auto& lim = dynamic_cast<LimiterComponent&> (*e.panels[limitRow]);
    auto& trans = dynamic_cast<TransientComponent&> (*e.panels[transientRow]);
    auto& liveComp = liveDsp<EffectAdapter<Compressor>> (processor->busChain, 3, compRow);
    auto& liveLim = liveDsp<EffectAdapter<Limiter>> (processor->busChain, 3, limitRow);
    auto& liveTrans = liveDsp<EffectAdapter<Transient>> (processor->busChain, 3, transientRow);

    for (bool on : { true, false })
        for (const auto& c : cases)
        {
            for (auto* live : { &liveComp.currentGain, &liveLim.currentGain, &liveTrans.currentGain })
                live->store (c.gain);
            liveComp.enabled = on;
            liveLim.enabled = on;
            liveTrans.enabled = on;
            comp.timerCallback();
            lim.timerCallback();
            trans.timerCallback();
            for (auto* meter : { &comp.gainMeter, &lim.gainMeter, &trans.gainMeter })
                EXPECT_NEAR (meter->levelDb, c.expectedDb, 1.0e-4f) << c.gain;
            const auto grey = juce::Colour (0xff808080);
            EXPECT_EQ (comp.gainMeter.colour, on ? juce::Colours::red : grey);
            EXPECT_EQ (lim.gainMeter.colour, on ? juce::Colours::orange : grey);
            EXPECT_EQ (trans.gainMeter.colour, on ? juce::Colours::orange : grey);
        }

    // Ranges: a full bar at 0 dB on the compressor, a half bar with the marker on the transient.
    EXPECT_EQ (comp.gainMeter.minDb, -30.0f);
    EXPECT_EQ (trans.gainMeter.minDb, -18.0f);
    EXPECT_EQ (trans.gainMeter.maxDb, 18.0f);
    EXPECT_EQ (trans.gainMeter.markerDb, 0.0f);
}

// The picture follows "_Tube_On" set from code, through the attachment.
TEST_F (EffectsTab, TubePictureFollowsItsOnParameter)
{
    auto& tube = dynamic_cast<TubeComponent&> (*tab->entries[2]->panels[tubeRow]);
    auto picture = [] (const char* name) {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        return juce::ImageCache::getFromMemory (data, size);
    };
    ASSERT_TRUE (picture ("tube_png").isValid());
    ASSERT_TRUE (picture ("tube_bw_png").isValid());
    EXPECT_EQ (tube.tubeImage.getImage(), tube.onButton.getToggleState() ? picture ("tube_png") : picture ("tube_bw_png"));

    for (float on : { 1.0f, 0.0f, 1.0f })
    {
        setParameter (processor->apvts, "bus_fx2_Tube_Tube_On", on);
        EXPECT_EQ (tube.onButton.getToggleState(), on > 0.5f);
        EXPECT_EQ (tube.tubeImage.getImage(), on > 0.5f ? picture ("tube_png") : picture ("tube_bw_png"));
    }
    setParameter (processor->apvts, "bus_fx2_Tube_Tube_On", 0.0f);
}

TEST_F (EffectsTab, DelayShowsTheLiveTempoWithOneDecimal)
{
    auto& delay = dynamic_cast<StereoDelayComponent&> (*tab->entries[7]->panels[delayRow]);
    auto& live = liveDsp<EffectAdapter<StereoDelay>> (processor->masterChain, 3, delayRow);
    EXPECT_EQ (&delay.live, &live);
    for (auto [bpm, text] : { std::pair { 123.456, "123.5 BPM" }, std::pair { 120.0, "120.0 BPM" }, std::pair { 87.04, "87.0 BPM" } })
    {
        live.bpm = bpm;
        delay.timerCallback();
        EXPECT_EQ (delay.bpmLabel.getText(), text);
    }
}

// Each control moves its own parameter and no other: the suffixes of all nine panels, in a
// bound slot. A knob is turned, a box given another item, the pill toggled.
TEST_F (EffectsTab, EveryControlMovesItsOwnParameter)
{
    auto& e = *tab->entries[5];
    auto& comp = dynamic_cast<CompressorComponent&> (*e.panels[compRow]);
    auto& lim = dynamic_cast<LimiterComponent&> (*e.panels[limitRow]);
    auto& trans = dynamic_cast<TransientComponent&> (*e.panels[transientRow]);
    auto& tube = dynamic_cast<TubeComponent&> (*e.panels[tubeRow]);
    auto& oct = dynamic_cast<OctComponent&> (*e.panels[octRow]);
    auto& delay = dynamic_cast<StereoDelayComponent&> (*e.panels[delayRow]);
    auto& eq = dynamic_cast<EqualizerComponent&> (*e.panels[eqRow]);
    auto& reverb = dynamic_cast<ConvolReverbComponent&> (*e.panels[reverbRow]);
    auto& cab = dynamic_cast<CabComponent&> (*e.panels[cabRow]);

    struct Case
    {
        juce::Component& control;
        juce::String id;
    };
    std::vector<Case> cases = {
        { comp.onButton, "Comp_Comp_On" },
        { comp.preGainSlider, "Comp_Comp_PreGain" },
        { comp.attackSlider, "Comp_Comp_Attack" },
        { comp.releaseSlider, "Comp_Comp_Release" },
        { comp.threshSlider, "Comp_Comp_Thresh" },
        { comp.ratioSlider, "Comp_Comp_Ratio" },
        { comp.kneeSlider, "Comp_Comp_Knee" },
        { comp.peakRmsSlider, "Comp_Comp_PeakRms" },
        { comp.gainSlider, "Comp_Comp_Gain" },
        { comp.relModeBox, "Comp_Comp_RelMode" },
        { lim.onButton, "Limit_Lim_On" },
        { lim.driveSlider, "Limit_Lim_Drive" },
        { lim.ceilingSlider, "Limit_Lim_Ceiling" },
        { lim.releaseSlider, "Limit_Lim_Release" },
        { trans.onButton, "Transient_Trans_On" },
        { trans.preGainSlider, "Transient_Trans_PreGain" },
        { trans.attackSlider, "Transient_Trans_Attack" },
        { trans.sustainSlider, "Transient_Trans_Sustain" },
        { trans.gainSlider, "Transient_Trans_Gain" },
        { trans.characterBox, "Transient_Trans_Character" },
        { tube.onButton, "Tube_Tube_On" },
        { tube.driveSlider, "Tube_Tube_Drive" },
        { tube.biasSlider, "Tube_Tube_Bias" },
        { tube.toneSlider, "Tube_Tube_Tone" },
        { tube.sagSlider, "Tube_Tube_Sag" },
        { tube.outputSlider, "Tube_Tube_Out" },
        { tube.modelBox, "Tube_Tube_Model" },
        { oct.onButton, "Oct_Oct_On" },
        { oct.drySlider, "Oct_Oct_Dry" },
        { oct.octave1Slider, "Oct_Oct_Oct1" },
        { oct.octave2Slider, "Oct_Oct_Oct2" },
        { oct.detectSlider, "Oct_Oct_Detect" },
        { oct.toneSlider, "Oct_Oct_Tone" },
        { delay.onButton, "Delay_Del_On" },
        { delay.delayLSlider, "Delay_Del_DelayL" },
        { delay.delayRSlider, "Delay_Del_DelayR" },
        { delay.feedbackLSlider, "Delay_Del_FdbkL" },
        { delay.feedbackRSlider, "Delay_Del_FdbkR" },
        { delay.crossSlider, "Delay_Del_CrossFdbk" },
        { delay.cutoffSlider, "Delay_Del_FilterCutoff" },
        { delay.qSlider, "Delay_Del_FilterQ" },
        { delay.drySlider, "Delay_Del_DryGain" },
        { delay.wetSlider, "Delay_Del_WetGain" },
        { eq.onButton, "EQ_EQ_On" },
        { eq.postGainSlider, "EQ_EQ_PostGain" },
        { reverb.onButton, "Reverb_Rev_On" },
        { reverb.impulseBox, "Reverb_Rev_IR" },
        { reverb.lengthSlider, "Reverb_Rev_Length" },
        { reverb.offsetSlider, "Reverb_Rev_StartOffset" },
        { reverb.shapeBox, "Reverb_Rev_Shape" },
        { reverb.drySlider, "Reverb_Rev_DryGain" },
        { reverb.wetSlider, "Reverb_Rev_WetGain" },
        { cab.onButton, "Cab_Cab_On" },
        { cab.leftBox, "Cab_Cab_IRL" },
        { cab.rightBox, "Cab_Cab_IRR" },
        { cab.gainSlider, "Cab_Cab_Gain" },
    };
    const char* bands[] = { "LS", "B1", "B2", "B3", "HS" };
    for (size_t b = 0; b < std::size (bands); ++b)
    {
        const auto band = "EQ_EQ_" + juce::String (bands[b]) + "_";
        cases.push_back ({ eq.typeBoxes[b], band + "Type" });
        cases.push_back ({ eq.freqSliders[b], band + "Freq" });
        cases.push_back ({ eq.qSliders[b], band + "Q" });
        cases.push_back ({ eq.gainSliders[b], band + "Gain" });
    }

    // The table holds every control of every panel: one added later must be added here too.
    for (size_t row = 0; row < e.panels.size(); ++row)
    {
        std::vector<juce::Component*> controls;
        for (auto* c : test::descendantsOf<juce::Slider> (*e.panels[row]))
            controls.push_back (c);
        for (auto* c : test::descendantsOf<juce::ComboBox> (*e.panels[row]))
            controls.push_back (c);
        for (auto* c : test::descendantsOf<juce::Button> (*e.panels[row]))
            controls.push_back (c);
        for (auto* control : controls)
            EXPECT_TRUE (std::any_of (cases.begin(), cases.end(), [control] (const Case& c) { return &c.control == control; }))
                << EffectFactory::types()[row].name << ": " << control->getName() << " " << control->getTitle() << " is not in the table";
    }

    for (const auto& c : cases)
    {
        const auto moved = test::parametersMovedBy (*processor, [&c] {
            if (auto* slider = dynamic_cast<juce::Slider*> (&c.control))
                test::turn (*slider);
            else if (auto* box = dynamic_cast<juce::ComboBox*> (&c.control))
                box->setSelectedItemIndex (box->getSelectedItemIndex() == 1 ? 2 : 1, juce::sendNotificationSync);
            else if (auto* button = dynamic_cast<juce::Button*> (&c.control))
                button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
        });
        EXPECT_EQ (moved, juce::StringArray ("master_fx1_" + juce::String (c.id))) << moved.joinIntoString (", ");
    }
    // The boxes number their items from 1 in the parameters' order.
    setParameter (processor->apvts, "master_fx1_Comp_Comp_RelMode", 2.0f);
    EXPECT_EQ (comp.relModeBox.getText(), "Vintage");
    setParameter (processor->apvts, "master_fx1_Tube_Tube_Model", 3.0f);
    EXPECT_EQ (tube.modelBox.getText(), "Class AB");
}

// Built for a prefix the tree lacks, every control still shows, free, at the value and
// range its set-up gave it.
TEST (EffectPanels, UnboundPanelsShowTheirSetUpValues)
{
    test::ParameterTree empty ({});
    auto& tree = empty.tree;
    Compressor compressor;
    Limiter limiter;
    Transient transient;
    Tube tube;
    Oct oct;
    StereoDelay delay;
    CompressorComponent comp (compressor, compressor, tree, "nowhere");
    LimiterComponent lim (limiter, limiter, tree, "nowhere");
    TransientComponent trans (transient, transient, tree, "nowhere");
    TubeComponent tub (tube, tube, tree, "nowhere");
    OctComponent octave (oct, oct, tree, "nowhere");
    StereoDelayComponent del (delay, delay, tree, "nowhere");

    struct Case
    {
        juce::Slider& slider;
        double minimum, maximum, value;
    };
    const Case cases[] = {
        { comp.preGainSlider, -24, 24, 0 },
        { comp.attackSlider, 0.1, 100, 10 },
        { comp.releaseSlider, 10, 1000, 100 },
        { comp.threshSlider, -60, 0, 0 },
        { comp.ratioSlider, 1, 20, 1 },
        { comp.kneeSlider, 0, 24, 0 },
        { comp.peakRmsSlider, 0, 1, 0 },
        { comp.gainSlider, -24, 24, 0 },
        { lim.driveSlider, 0, 24, 0 },
        { lim.ceilingSlider, -24, 0, -0.3 },
        { lim.releaseSlider, 1, 500, 50 },
        { trans.preGainSlider, -24, 24, 0 },
        { trans.attackSlider, -100, 100, 0 },
        { trans.sustainSlider, -100, 100, 0 },
        { trans.gainSlider, -24, 24, 0 },
        { tub.driveSlider, 0, 40, 0 },
        { tub.biasSlider, 0, 0.5, 0 },
        { tub.toneSlider, -1, 1, 0 },
        { tub.sagSlider, 0, 1, 0.5 },
        { tub.outputSlider, -20, 20, 0 },
        { octave.drySlider, -60, 12, 0 },
        { octave.octave1Slider, -60, 12, -6 },
        { octave.octave2Slider, -60, 12, -60 },
        { octave.detectSlider, 60, 1500, 400 },
        { octave.toneSlider, 300, 10000, 2000 },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.slider.isVisible()) << c.slider.getTooltip();
        EXPECT_DOUBLE_EQ (c.slider.getMinimum(), c.minimum) << c.slider.getTooltip();
        EXPECT_DOUBLE_EQ (c.slider.getMaximum(), c.maximum) << c.slider.getTooltip();
        EXPECT_DOUBLE_EQ (c.slider.getValue(), c.value) << c.slider.getTooltip();
        EXPECT_EQ (dynamic_cast<qorl::QorlSlider&> (c.slider).attachment, nullptr);
    }
    // The delay sets no range of its own: the framework's default.
    EXPECT_DOUBLE_EQ (del.delayLSlider.getMaximum(), 10.0);
    EXPECT_EQ (del.qSlider.getTextValueSuffix(), "");
    EXPECT_EQ (del.delayLSlider.getTextValueSuffix(), " bt");
    for (auto* panel : std::initializer_list<EffectPanel*> { &comp, &lim, &trans, &tub, &octave, &del })
    {
        EXPECT_EQ (panel->onAttachment, nullptr);
        EXPECT_TRUE (panel->onButton.isVisible());
    }
    // A box lists its parameter's choices and nothing of its own: with no parameter, nothing.
    for (auto* box : { &comp.relModeBox, &trans.characterBox, &tub.modelBox })
    {
        EXPECT_EQ (box->getNumItems(), 0);
        EXPECT_TRUE (box->isVisible());
    }
}

// Every control lands inside the panel less its 5-pixel border, none empty at the preferred
// size and no two overlapping; a panel smaller than its border lays out into nothing.
TEST_F (EffectsTab, PanelControlsTileTheirPanel)
{
    auto& entry = *tab->entries[0];
    for (size_t k = 0; k < entry.panels.size(); ++k)
    {
        auto& panel = *entry.panels[k];
        const auto& type = EffectFactory::types()[k];
        panel.setSize (type.editorWidth, type.editorHeight);
        const auto inside = panel.getLocalBounds().reduced (5);
        std::vector<juce::Rectangle<int>> placed;
        for (auto* child : panel.getChildren())
        {
            if (! child->isVisible())
                continue;
            const auto b = child->getBounds();
            EXPECT_FALSE (b.isEmpty()) << type.name << " " << child->getName();
            EXPECT_TRUE (inside.contains (b)) << type.name << " " << child->getName() << " " << b.toString();
            for (const auto& other : placed)
                EXPECT_FALSE (other.intersects (b)) << type.name << " " << child->getName() << " " << b.toString();
            placed.push_back (b);
        }
        panel.setSize (8, 8);
        for (auto* child : panel.getChildren())
            EXPECT_TRUE (child->getBounds().isEmpty()) << type.name;
    }
}

// The editor opens and closes cleanly, again and again, as a host does it: the panels
// release their styles before those go (an assertion in the checking builds, which the
// sanitizer run also watches for leaks).
TEST (EffectsTabLifetime, EditorOpensAndClosesRepeatedly)
{
    test::EditorRig rig;
    for (int i = 0; i < 20; ++i)
    {
        rig.deleteEditor();
        rig.editor.reset (dynamic_cast<BrisquellAudioProcessorEditor*> (rig.processor.createEditorIfNeeded()));
        ASSERT_NE (rig.editor, nullptr);
        auto& tab = *rig.editor->effectsTab;
        rig.editor->tabs.setCurrentTabIndex (3);
        tab.entries[(size_t) i % 8]->selectButton.onClick();
        EXPECT_EQ (tab.selectedSlot, i % 8);
    }
}

// Every panel's bold title reads as written: the dot of an "i" stands apart from its stem, so
// "Limiter" does not read "Llmlter". Measured on the pixels the title paints at its size in the
// tab: down each "i", a row all but empty between two inked ones.
TEST_F (EffectsTab, TitlesKeepTheirIDots)
{
    int dots = 0;
    for (int row = 0; row < (int) EffectFactory::types().size(); ++row)
    {
        setType ("bus", 1, row);
        tab->select (1);
        auto* panel = dynamic_cast<EffectPanel*> (tab->shownPanel());
        ASSERT_NE (panel, nullptr);
        auto& title = panel->titleLabel;
        const auto image = test::snapshot (title); // the label alone: its alpha is its ink
        const auto glyphs = title.arrangedGlyphs();
        for (const auto& glyph : glyphs)
        {
            if (glyph.getCharacter() != 'i')
                continue;
            ++dots;
            const auto box = glyph.getBounds().getSmallestIntegerContainer().getIntersection (image.getBounds());
            std::vector<float> ink;
            juce::String rows;
            for (int y = box.getY(); y < box.getBottom(); ++y)
            {
                auto sum = 0.0f;
                for (int x = box.getX(); x < box.getRight(); ++x)
                    sum += image.getPixelAt (x, y).getAlpha() / 255.0f;
                ink.push_back (sum);
                rows << juce::String (sum, 2) << " ";
            }
            const auto most = *std::max_element (ink.begin(), ink.end());
            const auto inked = [&] (float v) { return v >= 0.5f * most; };
            const auto first = std::find_if (ink.begin(), ink.end(), inked);
            const auto last = std::find_if (ink.rbegin(), ink.rend(), inked).base();
            EXPECT_NE (std::find_if (first, last, [&] (float v) { return v <= 0.25f * most; }), last)
                << title.getText() << ": no gap between the dot and the stem of an \"i\" at " << glyph.getBounds().toString()
                << "; ink by row " << rows;
        }
    }
    EXPECT_GE (dots, 5) << "Limiter, Transient, Equalizer, Tube Saturation, Convolution Reverb";
}
