// Compiled with the engine's include path by the Layers.EngineCannotIncludeTheEditor test,
// which expects the second include to be refused: the engine's path has no ui/.
#include "engine/BrisquellAudioProcessor.h"
#include "ui/BrisquellAudioProcessorEditor.h"
