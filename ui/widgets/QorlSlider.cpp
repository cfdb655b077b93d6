/*
 * Implements the slider's optional parameter binding and its right-click value box. A right click
 * opens a desktop Label placed by valueEditorScreenBounds, and committed text is written back
 * through getValueFromText. When its editor hides, the box schedules its own deletion.
 * closeValueEditor clears both callbacks before deleting the box, and the destructor calls it
 * before dropping the attachment.
 */
#include "ui/widgets/QorlSlider.h"

#include "ui/ControlBinding.h"
#include "ui/widgets/QorlLookAndFeel.h"

namespace qorl
{
QorlSlider::QorlSlider()
{
    // Values are typed through the right-click box instead of a text box.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

QorlSlider::QorlSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& name) : QorlSlider()
{
    setName (name);
    // The framework's attachment asserts on an unknown id; such a control stays unbound.
    attachment = attachIfPresent (state, parameterId, *this);
}

QorlSlider::~QorlSlider()
{
    // Deleting the box here means a box still on screen cannot call back into a slider being
    // destroyed.
    closeValueEditor();
    attachment.reset();
}

void QorlSlider::setShowLabel (bool show)
{
    // valueEditorScreenBounds reads this back, defaulting to false, to find the knob body.
    getProperties().set ("showLabel", show);
}

void QorlSlider::mouseDown (const juce::MouseEvent& event)
{
    // The right click is not passed on, so it never moves the value.
    if (event.mods.isRightButtonDown())
    {
        showValueEditor();
        return;
    }
    juce::Slider::mouseDown (event);
}

void QorlSlider::showValueEditor()
{
    // Closing any earlier box first keeps at most one box open per slider.
    closeValueEditor();

    valueEditor = std::make_unique<juce::Label>();
    auto* box = valueEditor.get();
    box->setEditable (true, false, false);
    box->setText (getTextFromValue (getValue()), juce::dontSendNotification);
    box->setJustificationType (juce::Justification::centred);
    box->setColour (juce::Label::backgroundColourId, juce::Colours::black);
    box->setColour (juce::Label::textColourId, juce::Colours::white);
    box->setColour (juce::Label::outlineColourId, juce::Colours::grey);

    box->setBounds (valueEditorScreenBounds());

    box->onTextChange = [weak = juce::Component::SafePointer<QorlSlider> (this), box] {
        // The weak pointer turns a commit into a no-op once the slider is gone.
        if (auto* slider = weak.getComponent())
            slider->setValue (slider->getValueFromText (box->getText()), juce::sendNotificationAsync);
    };
    // The box is deleted on a later turn of the message loop, never from inside its own
    // callback; a slider that goes first has deleted it already.
    box->onEditorHide = [weak = juce::Component::SafePointer<QorlSlider> (this), box] {
        juce::MessageManager::callAsync ([weak, closing = juce::Component::SafePointer<juce::Label> (box)] {
            if (auto* slider = weak.getComponent())
                if (closing != nullptr && slider->valueEditor.get() == closing.getComponent())
                    slider->valueEditor.reset();
        });
    };

    box->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    box->setVisible (true);
    box->showEditor();
}

juce::Rectangle<int> QorlSlider::valueEditorScreenBounds()
{
    const auto screen = getScreenBounds();
    auto centre = screen.getCentre();
    if (isRotary())
    {
        const bool showLabel = getProperties().getWithDefault ("showLabel", false);
        const auto body = QorlLookAndFeel::knobGeometry (getLocalBounds(), showLabel).body;
        // knobGeometry works in local coordinates, so the body's centre is offset by the slider's
        // screen position.
        centre = screen.getPosition() + body.getCentre().roundToInt();
    }
    // The label's editor keeps a border and a caret beside the text.
    const juce::Label probe;
    const auto textWidth = (int) std::ceil (probe.getFont().getStringWidthFloat (getTextFromValue (getValue()))) + 16;
    // Example: a 40 px text gives 56; on a 60 px slider the width is max(60, 56) = 60.
    const auto width = juce::jmax (juce::jmin (80, screen.getWidth()), textWidth);
    return juce::Rectangle<int> (width, 20).withCentre (centre);
}

void QorlSlider::closeValueEditor()
{
    if (valueEditor == nullptr)
        return;
    valueEditor->onTextChange = nullptr;
    valueEditor->onEditorHide = nullptr;
    valueEditor->hideEditor (true);
    valueEditor.reset();
}
} // namespace qorl
