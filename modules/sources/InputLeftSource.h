/*
 * Passes host input channel 0 through as a source.
 */
#pragma once

#include "modules/sources/PluginInputSource.h"

class InputLeftSource : public PluginInputSource
{
public:
    InputLeftSource() : PluginInputSource (0) {}
};
