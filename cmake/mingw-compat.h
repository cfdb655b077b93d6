// Force-included into the framework's C++ files in the Windows cross build.
#pragma once

#if defined(__cplusplus) && defined(_WIN32)
// JUCE wraps the system jpeglib.h in juce::jpeglibNamespace and names `boolean` there.
// On Windows, jconfig.h skips its own typedef once <windows.h> (rpcndr.h) has put a
// global `boolean` in place, so the namespace never gets one and juce_JPEGLoader.cpp
// does not compile. The library itself was built with the same unsigned char.
namespace juce::jpeglibNamespace
{
typedef unsigned char boolean;
}
#endif
