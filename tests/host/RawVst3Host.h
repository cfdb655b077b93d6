#pragma once

// A host of the built plug-in made from the VST3 interfaces alone, for what JUCE's own host
// hides: the thread of every call the plug-in makes back into the host, and calls that JUCE's
// host would serialise (two threads in IComponent::setState at once).

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace rawhost
{
// One call the plug-in made into the host's component handler.
struct Callback
{
    enum Kind { beginEdit, performEdit, endEdit, restartComponent } kind;
    std::thread::id thread;
    Steinberg::Vst::ParamID id = 0;
    double value = 0.0;
    // Made while one of the host's own calls into the plug-in was still in progress.
    bool duringHostCall = false;
};

// The host's side of the plug-in's calls back: each one recorded with the thread that made it.
// Like a host that holds a lock of its own around setParamNormalized and takes it again in
// restartComponent (Ardour does), a restart waits for that call to end; one made from inside the
// call itself would wait for ever there, and here is recorded as such and let through.
class RecordingHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Callback> takeCallbacks();

    // Held by the host around its setParamNormalized calls.
    std::mutex hostLock;
    // The host's calls into the plug-in in progress, and whether this thread is in one.
    std::atomic<int> hostCallsInProgress { 0 };
    static thread_local bool inHostCall;

private:
    void record (Callback c);
    std::mutex lock;
    std::vector<Callback> callbacks;
};

// Parameter values by id, as a saved state holds them.
using Values = std::map<juce::String, double>;

class Plugin
{
public:
    // Loads the module of a VST3 bundle and makes one instance, its controller connected and
    // the handler set, as a host does.
    explicit Plugin (const juce::File& bundle);
    ~Plugin();

    bool isLoaded() const noexcept { return component != nullptr && controller != nullptr; }

    // The host's calls, on whichever thread calls them here.
    juce::MemoryBlock getState();
    bool setState (const juce::MemoryBlock& state);
    void setComponentState (const juce::MemoryBlock& state);
    void setProgram (int program);

    // Audio: prepared for 48 kHz and blocks of 512, then one block per call.
    void startAudio();
    void processBlock();
    void stopAudio();

    RecordingHandler handler;

    static Values valuesOf (const juce::MemoryBlock& state);
    static juce::MemoryBlock stateOf (const juce::XmlElement& document);

private:
    juce::DynamicLibrary module;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    Steinberg::Vst::ParamID programParameter = Steinberg::Vst::kNoParamId;
    int programSteps = 0;
    bool active = false;
    juce::AudioBuffer<float> buffer { 2, 512 }, silence { 2, 512 };
};
} // namespace rawhost
