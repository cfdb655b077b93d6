#pragma once

#include <juce_core/juce_core.h>

namespace test
{
// A fresh folder under the system's temporary one, removed with this object. Its name carries a
// unique id: ctest runs the tests as separate processes in parallel, and a name one process found
// free could be taken, and then deleted under it, by another.
struct ScratchDirectory
{
    explicit ScratchDirectory (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
    }
    ~ScratchDirectory() { folder.deleteRecursively(); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchDirectory)
};
} // namespace test
