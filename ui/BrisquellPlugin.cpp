#include "ui/BrisquellPlugin.h"

#include "ui/BrisquellAudioProcessorEditor.h"

juce::AudioProcessorEditor* BrisquellPlugin::createEditor()
{
    return new BrisquellAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrisquellPlugin();
}
