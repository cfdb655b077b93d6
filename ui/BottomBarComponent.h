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
    // installs it as a state restore does; a file that cannot be read, is too large or is not
    // XML changes nothing, nor does a foreign document that names none of the instrument's
    // parameters: `refusal` then says which. Returns whether the file was used.
    static constexpr juce::int64 maxPresetFileBytes = 16 * 1024 * 1024;
    static bool loadPresetFile (BrisquellAudioProcessor&, const juce::File&, juce::String* refusal = nullptr);
    // Writes to file with the extension "xml", replacing a file of that name; a failure
    // carries what the system reported and leaves an existing file as it was.
    static juce::Result savePresetFile (BrisquellAudioProcessor&, const juce::File&);
    // The dialogs end in these: they load or save and show why, when they could not.
    void loadPreset (const juce::File&);
    void savePreset (const juce::File&);
    // Shows text over the meters for a few seconds.
    void showNotice (const juce::String&);

    BrisquellAudioProcessor& processor;
    Knob outputKnob, voicesKnob, portaKnob;
    std::unique_ptr<qorl::HorizontalVuMeter> meterLeft, meterRight;
    juce::Label labelLeft, labelRight;
    juce::TextButton loadButton, saveButton;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Image logo;
    juce::Rectangle<int> logoBounds;
    qorl::QorlLookAndFeel lookAndFeel;
    // Over the meters: why the last preset was not loaded or saved, or a patch change not
    // made, for a few seconds.
    juce::Label notice;

private:
    void addKnob (Knob&, const juce::String& parameterId, const juce::String& name);
    void choosePresetToLoad();
    void choosePresetToSave();
    std::unique_ptr<qorl::HorizontalVuMeter> makeMeter (int channel);
    // Hides the notice a while after the last refusal. Owned by the bar, so that nothing
    // outlives it: a framework one-shot would stay allocated after a bar that closed before it ran.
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
    // A restore or program change the host asked for can be refused (another change held the
    // way too long); its call cannot say so, the bar does.
    struct RefusalWatch : juce::Timer
    {
        explicit RefusalWatch (BottomBarComponent& owner) : bar (owner) {}
        void timerCallback() override;
        BottomBarComponent& bar;
        int seen = 0;
    };
    RefusalWatch refusalWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBarComponent)
};
