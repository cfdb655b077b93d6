#include "EditorHarness.h"

#include "effects/EffectAdapter.h"
#include "engine/BrisquellAudioProcessor.h"
#include "ui/effects/CabComponent.h"
#include "ui/effects/ConvolReverbComponent.h"
#include "ui/effects/EqualizerComponent.h"
#include "ui/tabs/EffectsTabComponent.h"

#include <gtest/gtest.h>

namespace
{
void setParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue)
{
    auto* parameter = tree.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float plainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* parameter = tree.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier, 0.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, downAt, now, 1, position != downAt);
}

// What a host sees of a parameter: the gestures and the values between them.
struct HostView : juce::AudioProcessorParameter::Listener
{
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { events += open ? "v" : "!"; }
    void parameterGestureChanged (int, bool starting) override
    {
        events += starting ? "(" : ")";
        open = starting;
    }
    juce::AudioProcessorParameter& parameter;
    juce::String events;
    bool open = false;
};

int lineCount (const juce::Path& path)
{
    int lines = 0;
    for (juce::Path::Iterator it (path); it.next();)
        lines += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;
    return lines;
}

// The largest vertical difference of two outlines drawn in different lanes, each measured
// from its own starting point (the lane's centre line).
float shapeDistance (const juce::Path& a, const juce::Path& b)
{
    auto offsets = [] (const juce::Path& path) {
        std::vector<float> ys;
        for (juce::Path::Iterator it (path); it.next();)
            ys.push_back (it.y1);
        for (size_t i = ys.size(); i-- > 0;)
            ys[i] -= ys[0];
        return ys;
    };
    const auto ya = offsets (a), yb = offsets (b);
    if (ya.size() != yb.size())
        return 1000.0f;
    float distance = 0.0f;
    for (size_t i = 0; i < ya.size(); ++i)
        distance = juce::jmax (distance, std::abs (ya[i] - yb[i]));
    return distance;
}

const juce::String eqPrefix = "master_fx0_EQ";
const juce::String cabPrefix = "master_fx1_Cab";
const juce::String reverbPrefix = "master_fx2_Reverb";

// Panels on a real processor's parameters, each with an editor-side effect of its own as the
// effects tab makes them, and the processor's own effect as the live one.
class GraphPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree = &processor.apvts;
        ownReverb.assignParameters (*tree, reverbPrefix);
        ownCab.assignParameters (*tree, cabPrefix);
    }

    ConvolReverb& liveReverb()
    {
        for (auto& effect : processor.masterChain.slots[2].effects)
            if (auto* adapter = dynamic_cast<ConvolReverbAdapter*> (effect.get()))
                return adapter->dsp;
        throw std::runtime_error ("no reverb");
    }

    BrisquellAudioProcessor processor;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    Equalizer ownEq;
    Cab ownCab;
    ConvolReverb ownReverb;
};
} // namespace

TEST (FrequencyResponse, MagnitudesFollowTheCookbookFilters)
{
    using G = FrequencyResponseGraph;
    struct Case
    {
        int type;
        double frequency, q, gain, at, expectedDb;
    };
    const Case cases[] = {
        { G::peak, 1000.0, 1.0, 6.0, 1000.0, 6.0 },
        { G::peak, 1000.0, 1.0, -12.0, 1000.0, -12.0 },
        { G::lowPass, 1000.0, 0.7071, 0.0, 1000.0, -3.0103 },
        { G::highPass, 1000.0, 0.7071, 0.0, 1000.0, -3.0103 },
        { G::lowShelf, 100.0, 1.0, 6.0, 100.0, 3.0 }, // a shelf is half its gain at its corner
        { G::highShelf, 5000.0, 1.0, -6.0, 5000.0, -3.0 },
        { G::lowShelf, 100.0, 1.0, 6.0, 20000.0, 0.0 },
        { 7, 1000.0, 1.0, 6.0, 1000.0, 0.0 }, // an unknown type is flat
    };
    for (const auto& c : cases)
    {
        const auto db = 20.0 * std::log10 (G::evalMagnitude (G::coefficients (c.type, c.frequency, c.q, c.gain), c.at));
        EXPECT_NEAR (db, c.expectedDb, 0.02) << c.type << " at " << c.at;
    }
}

TEST_F (GraphPanels, EqualizerBandsHideWhatTheirTypeDoesNotUse)
{
    EqualizerComponent panel (ownEq, ownEq, *tree, eqPrefix);
    panel.setSize (600, 700);
    const auto qBounds = panel.qSliders[1].getBounds();
    const auto gainBounds = panel.gainSliders[1].getBounds();

    struct Case
    {
        const char* type;
        bool q, gain;
    };
    const Case cases[] = { { "Low Pass", true, false },
                           { "High Pass", true, false },
                           { "Peak", true, true },
                           { "Low Shelf", false, true },
                           { "High Shelf", false, true } };
    const juce::StringArray types { "Low Pass", "High Pass", "Peak", "Low Shelf", "High Shelf" };
    for (const auto& c : cases)
    {
        setParameter (*tree, eqPrefix + "_EQ_B1_Type", (float) types.indexOf (c.type));
        EXPECT_TRUE (panel.freqSliders[1].isVisible()) << c.type;
        EXPECT_EQ (panel.qSliders[1].isVisible(), c.q) << c.type;
        EXPECT_EQ (panel.gainSliders[1].isVisible(), c.gain) << c.type;
        // Hidden knobs keep their place.
        EXPECT_EQ (panel.qSliders[1].getBounds(), qBounds);
        EXPECT_EQ (panel.gainSliders[1].getBounds(), gainBounds);
    }
}

TEST_F (GraphPanels, EqualizerHandlesSitOnFrequencyAndGain)
{
    EqualizerComponent panel (ownEq, ownEq, *tree, eqPrefix);
    panel.setSize (600, 700);
    auto& graph = panel.graph;
    const auto w = (float) graph.getWidth(), h = (float) graph.getHeight();
    ASSERT_GT (w, 100.0f);

    setParameter (*tree, eqPrefix + "_EQ_B1_Type", 2.0f); // Peak
    setParameter (*tree, eqPrefix + "_EQ_B1_Freq", 1000.0f);
    setParameter (*tree, eqPrefix + "_EQ_B1_Gain", 6.0f);
    const auto peak = graph.getHandleRect (1);
    EXPECT_NEAR (peak.getCentreX(), w * std::log (50.0f) / std::log (1000.0f), 0.01f);
    EXPECT_NEAR (peak.getCentreY(), 0.375f * h, 0.01f);
    EXPECT_FLOAT_EQ (peak.getWidth(), 18.0f);

    // The curves pass the handles by: nothing inside a handle changes when they are taken away
    // (drawn through the peak's handle, the curve crossed its letter).
    {
        const auto withCurves = test::snapshot (graph);
        const auto total = graph.totalPath;
        const auto bandPaths = graph.bandPaths;
        graph.totalPath.clear();
        for (auto& path : graph.bandPaths)
            path.clear();
        const auto withoutCurves = test::snapshot (graph);
        graph.totalPath = total;
        graph.bandPaths = bandPaths;
        for (int b = 0; b < FrequencyResponseGraph::numBands; ++b)
        {
            const auto handle = graph.getHandleRect (b).getSmallestIntegerContainer();
            int changed = 0;
            for (int y = handle.getY(); y < handle.getBottom(); ++y)
                for (int x = handle.getX(); x < handle.getRight(); ++x)
                    changed += withCurves.getPixelAt (x, y) != withoutCurves.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (changed, 0) << "band " << b << " " << handle.toString();
        }
    }

    setParameter (*tree, eqPrefix + "_EQ_B2_Type", 0.0f); // Low Pass: on the 0 dB line whatever its gain
    setParameter (*tree, eqPrefix + "_EQ_B2_Gain", 12.0f);
    EXPECT_NEAR (graph.getHandleRect (2).getCentreY(), 0.5f * h, 0.01f);

    // The total curve is the product of the bands: at 1 kHz the peak's +6 dB (the others are
    // far away or flat there), and the post gain is not part of it.
    setParameter (*tree, eqPrefix + "_EQ_PostGain", 12.0f);
    const auto column = juce::roundToInt (FrequencyResponseGraph::xForFrequency (1000.0, w));
    float yAtColumn = 0.0f;
    for (juce::Path::Iterator it (graph.totalPath); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo && juce::roundToInt (it.x1) == column)
            yAtColumn = it.y1;
    EXPECT_NEAR (yAtColumn, FrequencyResponseGraph::yForLevel (6.0, h), 0.02f * h);
}

TEST_F (GraphPanels, EqualizerDragsAndWheelStepsAreGestures)
{
    EqualizerComponent panel (ownEq, ownEq, *tree, eqPrefix);
    panel.setSize (600, 700);
    auto& graph = panel.graph;
    setParameter (*tree, eqPrefix + "_EQ_B1_Type", 2.0f);
    setParameter (*tree, eqPrefix + "_EQ_B1_Freq", 1000.0f);
    setParameter (*tree, eqPrefix + "_EQ_B1_Q", 1.0f);
    HostView frequency (*tree->getParameter (eqPrefix + "_EQ_B1_Freq"));
    HostView gain (*tree->getParameter (eqPrefix + "_EQ_B1_Gain"));
    HostView q (*tree->getParameter (eqPrefix + "_EQ_B1_Q"));

    // Press on the handle, drag past the top-right corner, release.
    const auto start = graph.getHandleRect (1).getCentre();
    graph.mouseDown (mouseAt (graph, start, start));
    EXPECT_EQ (graph.dragBand, 1);
    graph.mouseDrag (mouseAt (graph, { (float) graph.getWidth() * 0.8f, (float) graph.getHeight() * 0.2f }, start));
    graph.mouseDrag (mouseAt (graph, { (float) graph.getWidth() + 40.0f, -30.0f }, start));
    graph.mouseUp (mouseAt (graph, { (float) graph.getWidth() + 40.0f, -30.0f }, start));
    EXPECT_EQ (graph.dragBand, -1);
    EXPECT_FLOAT_EQ (plainValue (*tree, eqPrefix + "_EQ_B1_Freq"), 20000.0f);
    EXPECT_FLOAT_EQ (plainValue (*tree, eqPrefix + "_EQ_B1_Gain"), 24.0f);
    EXPECT_EQ (frequency.events, "(vv)");
    EXPECT_EQ (gain.events, "(vv)");

    // One wheel notch of 0.5 over the peak's handle raises Q by 0.75, as one gesture.
    const auto at = graph.getHandleRect (1).getCentre();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    graph.mouseWheelMove (mouseAt (graph, at, at), wheel);
    EXPECT_NEAR (plainValue (*tree, eqPrefix + "_EQ_B1_Q"), 1.75f, 0.01f);
    EXPECT_EQ (q.events, "(v)");

    // Over a shelf's handle the wheel changes nothing.
    setParameter (*tree, eqPrefix + "_EQ_B1_Type", 3.0f);
    graph.mouseWheelMove (mouseAt (graph, graph.getHandleRect (1).getCentre(), graph.getHandleRect (1).getCentre()), wheel);
    EXPECT_NEAR (plainValue (*tree, eqPrefix + "_EQ_B1_Q"), 1.75f, 0.01f);
}

TEST (CabPlot, OutlinesOneColumnPerPixelScaledToTheirPeak)
{
    const juce::Rectangle<float> lane (2.0f, 2.0f, 300.0f, 100.0f);

    juce::AudioBuffer<float> response (1, 460);
    for (int i = 0; i < 460; ++i)
        response.setSample (0, i, i < 300 ? std::sin ((float) i * 0.3f) * 0.5f : 0.0f);
    response.setSample (0, 10, 0.5f);
    response.setSample (0, 11, -0.5f);
    auto path = CabIRPlot::outline (response, lane);
    EXPECT_EQ (lineCount (path), 600);                           // 300 columns of one sample, a line up and a line down each
    EXPECT_NEAR (path.getBounds().getY(), 52.0f - 45.0f, 0.01f); // the peak spans 90% of the lane
    EXPECT_NEAR (path.getBounds().getBottom(), 52.0f + 45.0f, 0.01f);

    // The last 160 samples are not drawn, though the peak among them sets the scale.
    response.setSample (0, 459, 100.0f);
    EXPECT_LT (CabIRPlot::outline (response, lane).getBounds().getHeight(), 1.0f);
    response.setSample (0, 459, 0.0f);

    // An all-zero response is a flat line through the lane's centre.
    juce::AudioBuffer<float> silent (1, 200);
    silent.clear();
    const auto flat = CabIRPlot::outline (silent, lane).getBounds();
    EXPECT_FLOAT_EQ (flat.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (flat.getY(), 52.0f);

    // An empty response or lane draws nothing.
    EXPECT_TRUE (CabIRPlot::outline (juce::AudioBuffer<float> (1, 0), lane).isEmpty());
    EXPECT_TRUE (CabIRPlot::outline (response, lane.withWidth (0.0f)).isEmpty());
}

TEST_F (GraphPanels, CabPlotsBothSidesAndRedrawsOnlyForNewResponses)
{
    setParameter (*tree, cabPrefix + "_Cab_IRL", 5.0f);
    setParameter (*tree, cabPrefix + "_Cab_IRR", 5.0f);
    CabComponent panel (ownCab, ownCab, *tree, cabPrefix);
    panel.setSize (600, 400);
    EXPECT_EQ (panel.leftBox.getNumItems(), 19);
    EXPECT_EQ (panel.leftBox.getItemText (0), "Cab 01");
    EXPECT_EQ (panel.rightBox.getText(), "Cab 05");

    panel.timerCallback(); // applies the selections
    ownCab.finishLoading();
    panel.timerCallback(); // draws the new responses
    ASSERT_FALSE (panel.plot.leftPath.isEmpty());
    // Equal sides draw the same outline, one lane apart.
    EXPECT_LT (shapeDistance (panel.plot.leftPath, panel.plot.rightPath), 0.01f);

    // The gain is no reason to redraw; a new row is.
    setParameter (*tree, cabPrefix + "_Cab_Gain", -6.0f);
    EXPECT_FALSE (panel.plotted.dirty.load());
    setParameter (*tree, cabPrefix + "_Cab_IRR", 2.0f);
    EXPECT_TRUE (panel.plotted.dirty.load());
    panel.timerCallback();
    ownCab.finishLoading();
    panel.timerCallback();
    EXPECT_GT (shapeDistance (panel.plot.leftPath, panel.plot.rightPath), 1.0f);
}

// Both response panels' timers: the effect reads its parameters only on a tick after a control
// marked the plot, and the plot redraws once for each response the load thread delivers,
// however many ticks pass before it lands or however many builds land between two ticks.
TEST (PlottedResponse, RedrawsOncePerNewResponseAndChecksOnlyWhenMarked)
{
    struct LoadingEffect
    {
        int checks = 0, version = 0;
        void checkParameters() { ++checks; }
        int getResponseVersion() const { return version; }
    } effect;
    PlottedResponse plotted;

    EXPECT_TRUE (plotted.arrived (effect)) << "the first tick draws what is there";
    EXPECT_EQ (effect.checks, 1) << "and applies the slot's settings";
    EXPECT_FALSE (plotted.arrived (effect));

    plotted.dirty = true;
    EXPECT_FALSE (plotted.arrived (effect)) << "a moved control alone is no new response";
    EXPECT_FALSE (plotted.arrived (effect));
    EXPECT_EQ (effect.checks, 2);

    effect.version = 1;
    EXPECT_TRUE (plotted.arrived (effect));
    EXPECT_FALSE (plotted.arrived (effect));
    effect.version = 3;
    EXPECT_TRUE (plotted.arrived (effect));
    EXPECT_FALSE (plotted.arrived (effect));
    EXPECT_EQ (effect.checks, 2);
    EXPECT_FALSE (plotted.dirty.load());
}

TEST (ReverbPlot, ColumnsNeverOutnumberPixels)
{
    struct Case
    {
        int samples, channels;
        float width;
        int columns;
    };
    const Case cases[] = { { 300, 1, 400.0f, 300 }, { 1000, 1, 400.0f, 400 }, { 1000, 2, 200.0f, 200 }, { 0, 1, 400.0f, 0 } };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> response (c.channels, c.samples);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                response.setSample (ch, i, std::exp (-0.01f * (float) i) * (i % 2 == 0 ? 1.0f : -1.0f));
        juce::Path rms, peak;
        EXPECT_EQ (ImpulseResponsePlot::buildLane (response, 0, 0.0f, c.width, 50.0f, 90.0f, rms, peak), c.columns) << c.samples;
        EXPECT_EQ (lineCount (rms), juce::jmax (0, c.columns - 1));
        if (c.columns > 0)
        {
            // The loudest column reaches the top of the lane (0 dB), the envelope stays inside it.
            EXPECT_NEAR (peak.getBounds().getY(), 50.0f - 45.0f, 0.01f);
            EXPECT_NEAR (peak.getBounds().getBottom(), 50.0f + 45.0f, 0.01f);
        }
    }
}

TEST_F (GraphPanels, ReverbListsItsRoomsAndShowsTheStoredFile)
{
    const auto file = juce::File::createTempFile (".wav");
    file.replaceWithText ("not really a wave file");
    ownReverb.setExternalIRPath (file.getFullPathName());

    ConvolReverbComponent panel (ownReverb, liveReverb(), *tree, reverbPrefix);
    ASSERT_EQ (panel.impulseBox.getNumItems(), 7);
    EXPECT_EQ (panel.impulseBox.getItemText (0), "Council Chamber");
    EXPECT_EQ (panel.externalItemId, 7);
    EXPECT_EQ (panel.impulseBox.getItemText (6), "Ext: " + file.getFileNameWithoutExtension());

    file.deleteFile();
    panel.refreshExternalItemText();
    EXPECT_EQ (panel.impulseBox.getItemText (6), "Ext: " + file.getFileNameWithoutExtension() + " (missing)");
    ownReverb.setExternalIRPath ({});
    panel.refreshExternalItemText();
    EXPECT_EQ (panel.impulseBox.getItemText (6), juce::String::fromUTF8 ("External\xe2\x80\xa6"));
}

// An unmounted drive must not cost the session its path: opening the editor changes nothing.
TEST (ReverbPanelOpening, LeavesAStateWithAMissingFileUntouched)
{
    test::EditorRig rig;
    auto& processor = rig.processor;
    rig.deleteEditor();
    setParameter (processor.apvts, "master_fx2_type", 9.0f); // Reverb
    setParameter (processor.apvts, reverbPrefix + "_Rev_IR", 7.0f);
    processor.apvts.state.setProperty (reverbPrefix + "_Rev_ExtPath", "/nowhere/mounted/Hall.wav", nullptr);
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    rig.editor.reset (dynamic_cast<BrisquellAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (rig.editor, nullptr);
    auto& tab = *rig.editor->effectsTab;
    tab.select (6); // master slot 2
    auto* panel = dynamic_cast<ConvolReverbComponent*> (tab.shownPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->impulseBox.getText(), "Ext: Hall (missing)");
    test::pumpMessages (200);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_TRUE (before == after);
}

TEST_F (GraphPanels, ReverbChooserOpensOnlyAfterAPressAndItsResultLands)
{
    ConvolReverbComponent panel (ownReverb, liveReverb(), *tree, reverbPrefix);
    panel.showDialogs = false;

    // Automation onto the external entry, no press pending: no dialog.
    setParameter (*tree, reverbPrefix + "_Rev_IR", 7.0f);
    EXPECT_EQ (panel.chooserRequests, 0);
    setParameter (*tree, reverbPrefix + "_Rev_IR", 2.0f);

    // A press on the box, then the external entry picked: the dialog.
    panel.boxClicked = true;
    panel.impulseBox.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (panel.chooserRequests, 1);
    EXPECT_FALSE (panel.boxClicked.load());

    // Cancelled with no stored file: back to the first room.
    panel.externalFileChosen ({});
    EXPECT_EQ (panel.impulseBox.getSelectedId(), 1);
    EXPECT_FLOAT_EQ (plainValue (*tree, reverbPrefix + "_Rev_IR"), 1.0f);

    // A press whose popup closes without a change disarms: later automation opens nothing.
    panel.boxClicked = true;
    panel.timerCallback();
    panel.timerCallback();
    EXPECT_FALSE (panel.boxClicked.load());
    setParameter (*tree, reverbPrefix + "_Rev_IR", 7.0f);
    EXPECT_EQ (panel.chooserRequests, 1);

    // A chosen file reaches both reverbs and the parameter, as one gesture.
    const auto file = juce::File::createTempFile (".wav");
    file.replaceWithText ("x");
    setParameter (*tree, reverbPrefix + "_Rev_IR", 3.0f);
    HostView host (*tree->getParameter (reverbPrefix + "_Rev_IR"));
    panel.externalFileChosen (file);
    EXPECT_EQ (ownReverb.getExternalIRPath(), file.getFullPathName());
    EXPECT_EQ (liveReverb().getExternalIRPath(), file.getFullPathName());
    EXPECT_EQ (panel.impulseBox.getSelectedId(), 7);
    EXPECT_EQ (host.events, "(v)");
    EXPECT_EQ (panel.impulseBox.getItemText (6), "Ext: " + file.getFileNameWithoutExtension());

    // Cancelled with a stored file: the box stays on it.
    panel.externalFileChosen ({});
    EXPECT_EQ (panel.impulseBox.getSelectedId(), 7);
    file.deleteFile();
}

TEST_F (GraphPanels, ReverbPlotFollowsShapingButNotTheLevels)
{
    ConvolReverbComponent panel (ownReverb, liveReverb(), *tree, reverbPrefix);
    panel.setSize (600, 400);
    panel.timerCallback();
    ownReverb.finishLoading();
    panel.timerCallback();
    ASSERT_EQ (panel.plot.lanes, 2); // the rooms are stereo
    const auto longPlot = panel.plot.rmsPaths[0].getBounds();

    setParameter (*tree, reverbPrefix + "_Rev_DryGain", -6.0f);
    setParameter (*tree, reverbPrefix + "_Rev_WetGain", -12.0f);
    EXPECT_FALSE (panel.plotted.dirty.load());

    setParameter (*tree, reverbPrefix + "_Rev_Length", 0.1f);
    EXPECT_TRUE (panel.plotted.dirty.load());
    panel.timerCallback();
    ownReverb.finishLoading();
    panel.timerCallback();
    EXPECT_NE (panel.plot.rmsPaths[0].getBounds(), longPlot);
}

// The three panels in the editor with a sounding patch, for a person to look at.
TEST (GraphPanelsInEditor, Snapshots)
{
    test::useFixedFonts();
    test::EditorRig rig (true);
    auto& tree = rig.processor.apvts;
    setParameter (tree, "master_fx0_type", 3.0f); // EQ
    setParameter (tree, "master_fx1_type", 8.0f); // Cab
    setParameter (tree, "master_fx2_type", 9.0f); // Reverb
    setParameter (tree, eqPrefix + "_EQ_B1_Gain", 9.0f);
    setParameter (tree, eqPrefix + "_EQ_B2_Type", 0.0f);
    setParameter (tree, eqPrefix + "_EQ_B2_Freq", 8000.0f);
    setParameter (tree, cabPrefix + "_Cab_IRR", 11.0f);
    setParameter (tree, reverbPrefix + "_Rev_Length", 0.6f);
    setParameter (tree, eqPrefix + "_EQ_On", 1.0f);

    auto& editor = *rig.editor;
    editor.tabs.setCurrentTabIndex (3);
    auto& tab = *editor.effectsTab;
    const std::pair<int, const char*> shots[] = { { 4, "panel-eq" }, { 5, "panel-cab" }, { 6, "panel-reverb" } };
    for (auto [entry, name] : shots)
    {
        tab.select (entry);
        auto* panel = tab.shownPanel();
        ASSERT_NE (panel, nullptr) << name;
        test::pumpUntil ([panel] {
            if (auto* cab = dynamic_cast<CabComponent*> (panel))
                return ! cab->plot.leftPath.isEmpty();
            if (auto* reverb = dynamic_cast<ConvolReverbComponent*> (panel))
                return reverb->plot.lanes > 0;
            return true;
        });
        const auto image = test::snapshot (editor, name);
        if (auto* eq = dynamic_cast<EqualizerComponent*> (panel))
        {
            // The total curve is cyan while the equaliser is on and grey when it is off.
            const auto graphArea = test::boundsIn (eq->graph, editor);
            auto cyanPixels = [&] (const juce::Image& picture) {
                return test::countPixels (picture, graphArea,
                                          [] (juce::Colour c) { return c.getRed() < 60 && c.getGreen() > 200 && c.getBlue() > 200; });
            };
            EXPECT_GT (cyanPixels (image), 300);
            setParameter (tree, eqPrefix + "_EQ_On", 0.0f);
            EXPECT_EQ (cyanPixels (test::snapshot (editor)), 0);
            setParameter (tree, eqPrefix + "_EQ_On", 1.0f);
        }
        EXPECT_GT (test::countPixels (image, test::boundsIn (*panel, editor), [] (juce::Colour c) { return c.getBrightness() > 0.6f; }),
                   200)
            << name;
    }
}
