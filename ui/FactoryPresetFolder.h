#pragma once

#include "engine/BrisquellAudioProcessor.h"

// The factory bank as preset documents in the user's documents folder, where the bottom
// bar's load dialog opens. The standalone writes it there when it starts, since nothing else
// brings the documents to a machine that received only the program; a host offers the same
// sounds as programs, so the plug-in writes nothing.
namespace FactoryPresetFolder
{
// "Brisquell Presets" in the user's documents folder; no file when the system names none.
juce::File defaultLocation();

// When folder does not exist, writes every factory program's embedded document into it, named
// after the program, all or none: they are written into a hidden folder beside it and moved
// into place in one step. An existing folder is left as it is, whatever it holds, so a user's
// edits and deletions stay. Fails, changing nothing, when the folder cannot be made; the
// message names the folder and what the system reported.
juce::Result install (const BrisquellAudioProcessor&, const juce::File& folder);
} // namespace FactoryPresetFolder
