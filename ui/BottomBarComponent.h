#pragma once

#include "ui/widgets/HorizontalVuMeter.h"
#include "ui/widgets/QorlLookAndFeel.h"
#include "ui/widgets/QorlSlider.h"

class BrisquellAudioProcessor;

// The strip below the tabs: Output, Voices and Porta knobs, preset load and save, the
// output meters and the logo.
class BottomBarComponent : public juce::Component
{
public:
    struct Knob
    {
        std::unique_ptr<qorl::QorlSlider> slider;
    };

    explicit BottomBarComponent (BrisquellAudioProcessor&);
    ~BottomBarComponent() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // Preset files hold the parameter document that the saved state carries. Loading
    // installs it as a state restore does; a file that is too large or is not XML changes
    // nothing, nor does a foreign document that names none of the instrument's parameters
    // (`refusal` then says so). Both return whether the file was used. The dialogs end in these.
    static constexpr juce::int64 maxPresetFileBytes = 16 * 1024 * 1024;
    static bool loadPresetFile (BrisquellAudioProcessor&, const juce::File&, juce::String* refusal = nullptr);
    // The load dialog's end: loads the file and shows why one was refused.
    void loadPreset (const juce::File&);
    // Writes to file with the extension "xml", replacing a file of that name.
    static bool savePresetFile (BrisquellAudioProcessor&, const juce::File&);

    BrisquellAudioProcessor& processor;
    Knob outputKnob, voicesKnob, portaKnob;
    std::unique_ptr<qorl::HorizontalVuMeter> meterLeft, meterRight;
    juce::Label labelLeft, labelRight;
    juce::TextButton loadButton, saveButton;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Image logo;
    juce::Rectangle<int> logoBounds;
    qorl::QorlLookAndFeel lookAndFeel;
    // Over the meters: why the last chosen preset was not loaded, for a few seconds.
    juce::Label notice;

private:
    void addKnob (Knob&, const juce::String& parameterId, const juce::String& name);
    void choosePresetToLoad();
    void choosePresetToSave();
    std::unique_ptr<qorl::HorizontalVuMeter> makeMeter (int channel);
    // Hides the notice a while after the last refusal. Owned by the bar, so that nothing
    // outlives it: a framework one-shot stayed allocated after a bar closed before it ran.
    struct NoticeTimer : juce::Timer
    {
        explicit NoticeTimer (juce::Label& labelToHide) : label (labelToHide) {}
        void timerCallback() override
        {
            stopTimer();
            label.setVisible (false);
        }
        juce::Label& label;
    };
    NoticeTimer noticeTimer { notice };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBarComponent)
};
