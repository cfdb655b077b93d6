#pragma once

#include <juce_core/juce_core.h>

// Files kept beside the tests (golden layouts, saved-state fixtures). The test binary
// lives somewhere under the source tree's build folders, so the file is found by walking
// up from the binary; no absolute path is compiled in, which keeps the compiler cache
// shared between checkouts.
inline juce::File sourceTreeFile (const juce::String& relativePath)
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (; folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        if (folder.getChildFile ("CMakeLists.txt").existsAsFile() && folder.getChildFile ("tests/CMakeLists.txt").existsAsFile())
            return folder.getChildFile (relativePath);
    return {};
}

// True when the environment asks for a golden file to be written anew.
inline bool environmentSwitch (const char* name)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    return value.isNotEmpty() && value != "0";
}
