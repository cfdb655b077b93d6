#pragma once

#include "effects/ConvolReverb.h"
#include "ui/effects/EffectPanel.h"
#include "ui/effects/PlottedResponse.h"

// The shaped response as envelopes: per channel the RMS line over the filled peak envelope,
// in dB below the channel's own peak; one lane for a mono response, two side by side for stereo.
class ImpulseResponsePlot : public juce::Component
{
public:
    explicit ImpulseResponsePlot (ConvolReverb& reverb);

    // One lane of channel c in (x, w) around centre y0 with height h; returns its column count.
    // Columns never outnumber pixels, so a long response costs a few hundred points.
    static int buildLane (const juce::AudioBuffer<float>& response, int channel, float x, float w, float y0, float h, juce::Path& rms,
                          juce::Path& peak);

    void updateGraph();
    void paint (juce::Graphics&) override;

    ConvolReverb& reverb;
    std::array<juce::Path, 2> rmsPaths, peakPaths;
    int lanes = 0;
};

class ConvolReverbComponent : public EffectPanel, private juce::Timer
{
public:
    ConvolReverbComponent (ConvolReverb& dsp, ConvolReverb& live, juce::AudioProcessorValueTreeState& apvts, const juce::String& prefix);
    ~ConvolReverbComponent() override;

    void resized() override;
    void timerCallback() override;

    void refreshExternalItemText();
    void openExternalIRChooser();
    // The chooser's result: a chosen file, or a default File when the choice was cancelled.
    void externalFileChosen (const juce::File&);

    ConvolReverb& dsp;
    ConvolReverb& live;
    juce::ComboBox impulseBox;
    juce::Label impulseLabel;
    qorl::QorlSlider lengthSlider, offsetSlider;
    juce::ComboBox shapeBox;
    juce::Label shapeLabel;
    qorl::QorlSlider drySlider, wetSlider;
    juce::Label dryLabel, wetLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> impulseAttachment, shapeAttachment;
    ImpulseResponsePlot plot;
    // Marked by the room, its file, the length, offset and shape; never by the levels.
    PlottedResponse plotted;
    int externalItemId = 0;
    // Armed by a press on the impulse box: only a change that follows a press opens the chooser,
    // so automation or a preset moving onto the external entry never opens a dialog.
    std::atomic<bool> boxClicked { false };
    std::unique_ptr<juce::FileChooser> chooser;
    // Off in tests, which count the requests instead of opening a dialog.
    bool showDialogs = true;
    int chooserRequests = 0;

private:
    struct IRBoxClickWatcher : juce::MouseListener
    {
        explicit IRBoxClickWatcher (ConvolReverbComponent& p) : panel (p) {}
        void mouseDown (const juce::MouseEvent&) override { panel.boxClicked = true; }
        ConvolReverbComponent& panel;
    };

    void impulseChanged();
    void setupSlider (qorl::QorlSlider&, const juce::String& caption, double minimum, double maximum, double initial);
    void setupBarSlider (qorl::QorlSlider&, juce::Label&, const juce::String& caption, double minimum, double maximum, double initial);

    IRBoxClickWatcher watcher { *this };
    // Ticks since the box's popup closed with the press still armed.
    int idleTicksWhileArmed = 0;
};
