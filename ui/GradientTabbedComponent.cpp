#include "ui/GradientTabbedComponent.h"

#include "ui/BrisquellTheme.h"

GradientTabbedComponent::GradientTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    // The gradient covers every pixel, so the editor need not paint behind the frame: the
    // gradient is the largest fill of a repaint.
    setOpaque (true);
}

void GradientTabbedComponent::paint (juce::Graphics& g)
{
    BrisquellTheme::paintBackground (g, getWidth(), getHeight());
}
