#include "ui/GradientTabbedComponent.h"

#include "ui/BrisquellTheme.h"

GradientTabbedComponent::GradientTabbedComponent()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
}

void GradientTabbedComponent::paint (juce::Graphics& g)
{
    BrisquellTheme::paintBackground (g, getWidth(), getHeight());
}
