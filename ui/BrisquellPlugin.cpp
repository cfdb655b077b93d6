/*
 * Builds the host-facing processor: the standalone installs the factory bank at construction, and
 * the first editor created shows any install error once, then clears it.
 */
#include "ui/BrisquellPlugin.h"

#include "ui/BrisquellAudioProcessorEditor.h"
#include "ui/FactoryPresetFolder.h"

BrisquellPlugin::BrisquellPlugin()
{
    if (wrapperType == wrapperType_Standalone)
        startNotice = FactoryPresetFolder::install (*this, FactoryPresetFolder::defaultLocation()).getErrorMessage();
}

juce::AudioProcessorEditor* BrisquellPlugin::createEditor()
{
    auto* editor = new BrisquellAudioProcessorEditor (*this);
    // std::exchange empties startNotice, so every later editor shows nothing.
    if (startNotice.isNotEmpty())
        editor->bottomBar->showNotice (std::exchange (startNotice, {}));
    return editor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrisquellPlugin();
}
