#pragma once

#include <atomic>

// The response a panel plots, for the panels of effects whose responses are built on the load
// thread. The panel's controls mark it dirty; on the panel's timer the panel's own instance of
// the effect then reads its parameters, which hands a new build to the load thread, and the
// plot redraws once when that response arrives, some ticks later: a moved control is no reason
// to redraw by itself.
class PlottedResponse
{
public:
    // Dirty from the start: the first tick applies the slot's settings to the panel's instance.
    std::atomic<bool> dirty { true };

    // The timer's step. True once per response version the plot has not shown yet: the caller
    // redraws then.
    template <typename ResponseEffect>
    bool arrived (ResponseEffect& effect)
    {
        if (dirty.exchange (false))
            effect.checkParameters();
        const auto version = effect.getResponseVersion();
        if (version == plottedVersion)
            return false;
        plottedVersion = version;
        return true;
    }

private:
    int plottedVersion = -1;
};
