/*
 * Passes host input channel 1 through as a source.
 */
#pragma once

#include "modules/sources/PluginInputSource.h"

class InputRightSource : public PluginInputSource
{
public:
    InputRightSource() : PluginInputSource (1) {}
};
