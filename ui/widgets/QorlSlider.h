#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qorl
{
// The knob or bar of every continuous parameter: optionally bound to a parameter, with a
// right-click value box for typing a value.
class QorlSlider : public juce::Slider
{
public:
    QorlSlider();
    // Bound to parameterId when the state has it; otherwise a plain slider with that name.
    QorlSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& name);
    ~QorlSlider() override;

    void setShowLabel (bool show);
    void mouseDown (const juce::MouseEvent&) override;

    // Opens the value box over the slider (a right click does this).
    void showValueEditor();
    // Where the box opens, in screen coordinates: centred on the knob's body (on the whole
    // slider for the bars), as wide as the slider up to 80 px and never narrower than the
    // value's text.
    juce::Rectangle<int> valueEditorScreenBounds();
    // The open value box, or null.
    juce::Label* getValueEditor() const noexcept { return valueEditor.get(); }

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    void closeValueEditor();

    // A desktop window of its own; the slider owns it so that it never outlives the slider
    // (a host may close the editor while the box is open).
    std::unique_ptr<juce::Label> valueEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorlSlider)
};
} // namespace qorl
