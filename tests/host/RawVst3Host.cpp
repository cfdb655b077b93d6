/*
 * Loads a VST3 bundle's Linux library by hand, makes its audio-effect component and its edit
 * controller, connects them and drives them straight through the VST3 interfaces. Plugin owns the
 * module, factory and every interface pointer; its destructor undoes the constructor step by step
 * in reverse. Each call the controller makes on its component handler goes through
 * RecordingHandler, which stamps it with the calling thread and whether a setProgram call was
 * running, for tests to take later. setProgram holds handler.hostLock as a host would, and
 * restartComponent takes that same lock except on the thread already inside setProgram.
 */
#include "RawVst3Host.h"

using namespace Steinberg;

namespace rawhost
{
namespace
{
// Compares the whole fixed-size id array byte for byte.
bool sameIid (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

// The one host context handed to both initialize calls. It is a static object, so addRef and
// release just return 1 and nothing ever deletes it; createInstance refuses every request.
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // The copy includes the terminating zero, well inside String128's 128 characters.
        const char16 text[] = u"Brisquell raw host";
        std::copy (std::begin (text), std::end (text), name);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (sameIid (wanted, Vst::IHostApplication_iid) || sameIid (wanted, FUnknown_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

HostApplication hostApplication;

// Null when the object is null or refuses the interface; otherwise the pointer carries a reference
// the caller must release.
template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Nulls the pointer after releasing, so the destructor may release in any state the constructor
// stopped in.
template <typename Interface>
void release (Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
} // namespace

tresult PLUGIN_API RecordingHandler::queryInterface (const TUID wanted, void** obj)
{
    if (sameIid (wanted, Vst::IComponentHandler_iid) || sameIid (wanted, FUnknown_iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Per thread: only setProgram's own thread sees true, so a restart sent from any other thread
// during a program change still goes through hostLock.
thread_local bool RecordingHandler::inHostCall = false;

// duringHostCall reads the shared counter, so it is true while any thread is inside setProgram,
// not only this one.
void RecordingHandler::record (Callback c)
{
    c.thread = std::this_thread::get_id();
    c.duringHostCall = hostCallsInProgress.load() > 0;
    const std::scoped_lock guard (lock);
    callbacks.push_back (c);
}

tresult PLUGIN_API RecordingHandler::beginEdit (Vst::ParamID id)
{
    record ({ Callback::beginEdit, {}, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API RecordingHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    record ({ Callback::performEdit, {}, id, value });
    return kResultOk;
}

tresult PLUGIN_API RecordingHandler::endEdit (Vst::ParamID id)
{
    record ({ Callback::endEdit, {}, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API RecordingHandler::restartComponent (int32 flags)
{
    if (inHostCall)
    {
        // The lock is this thread's own: a host would hang here.
        record ({ Callback::restartComponent, {}, 0, (double) flags });
        return kResultOk;
    }
    // Waits for any setProgram in progress: a restart sent from another thread mid-call is
    // recorded only after that call returns.
    const std::scoped_lock host (hostLock);
    record ({ Callback::restartComponent, {}, 0, (double) flags });
    return kResultOk;
}

// Swaps the list out under the lock, so each callback is taken exactly once.
std::vector<Callback> RecordingHandler::takeCallbacks()
{
    const std::scoped_lock guard (lock);
    return std::exchange (callbacks, {});
}

Plugin::Plugin (const juce::File& bundle)
{
    // For a bundle "X.vst3" this is Contents/x86_64-linux/X.so.
    auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    if (! module.open (binary.getFullPathName()))
        return;
    using Entry = bool (*) (void*);
    if (auto* entry = (Entry) module.getFunction ("ModuleEntry"); entry == nullptr || ! entry (module.getNativeHandle()))
        return;
    using GetFactory = IPluginFactory* (*) ();
    auto* getFactory = (GetFactory) module.getFunction ("GetPluginFactory");
    factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        return;

    // Uses the first audio-effect class only; the loop ends there even if creating it fails.
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            void* made = nullptr;
            if (factory->createInstance (info.cid, Vst::IComponent_iid, &made) == kResultOk)
                component = static_cast<Vst::IComponent*> (made);
            break;
        }
    }
    // Each failure returns early, leaving later pointers null for the destructor to skip.
    if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
        return;

    TUID controllerId;
    void* made = nullptr;
    if (component->getControllerClassId (controllerId) == kResultOk
        && factory->createInstance (controllerId, Vst::IEditController_iid, &made) == kResultOk)
        controller = static_cast<Vst::IEditController*> (made);
    if (controller == nullptr || controller->initialize (&hostApplication) != kResultOk)
        return;

    componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }
    controller->setComponentHandler (&handler);
    // Runs after the handler is set, so whatever the controller tells while reading the
    // component's state is recorded.
    setComponentState (getState());

    processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);

    // If several parameters carry the program-change flag, the last one wins.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            programParameter = info.id;
            programSteps = info.stepCount;
        }
    }
}

// Audio stops before the handler is detached, and interfaces are released before ModuleExit and
// closing the library.
Plugin::~Plugin()
{
    stopAudio();
    if (controller != nullptr)
        controller->setComponentHandler (nullptr);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    release (componentPoint);
    release (controllerPoint);
    release (processor);
    if (controller != nullptr)
        controller->terminate();
    if (component != nullptr)
        component->terminate();
    release (controller);
    release (component);
    release (factory);
    using Exit = bool (*)();
    if (auto* exit = (Exit) module.getFunction ("ModuleExit"))
        exit();
    module.close();
}

juce::MemoryBlock Plugin::getState()
{
    // The stream is heap-made and released, not deleted; getState's result is ignored, so a failed
    // write yields whatever the stream holds.
    auto* stream = new MemoryStream();
    component->getState (stream);
    juce::MemoryBlock state (stream->getData(), (size_t) stream->getSize());
    stream->release();
    return state;
}

bool Plugin::setState (const juce::MemoryBlock& state)
{
    // The stream reads from a local copy rather than the caller's block.
    juce::MemoryBlock copy (state);
    auto* stream = new MemoryStream (copy.getData(), (TSize) copy.getSize());
    const auto result = component->setState (stream);
    stream->release();
    return result == kResultOk;
}

void Plugin::setComponentState (const juce::MemoryBlock& state)
{
    juce::MemoryBlock copy (state);
    auto* stream = new MemoryStream (copy.getData(), (TSize) copy.getSize());
    controller->setComponentState (stream);
    stream->release();
}

void Plugin::setProgram (int program)
{
    // As a host's program list does: the controller's program parameter, under the host's lock.
    const std::scoped_lock host (handler.hostLock);
    ++handler.hostCallsInProgress;
    RecordingHandler::inHostCall = true;
    // Program 9 of 18 steps gives 9 / 18 = 0.5; with no steps every program maps to 0.0.
    controller->setParamNormalized (programParameter, programSteps > 0 ? (double) program / programSteps : 0.0);
    RecordingHandler::inHostCall = false;
    --handler.hostCallsInProgress;
}

void Plugin::startAudio()
{
    // Does nothing without a processor or when already running, so a second AudioThread start is
    // harmless.
    if (processor == nullptr || active)
        return;
    // Block length is the buffer's sample count, at 48 kHz.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, buffer.getNumSamples(), 48000.0 };
    processor->setupProcessing (setup);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->setActive (true);
    processor->setProcessing (true);
    active = true;
}

// One stereo bus each way: silent input, cleared output; no events or parameter changes are
// passed.
void Plugin::processBlock()
{
    buffer.clear();
    silence.clear();
    Vst::AudioBusBuffers input {}, output {};
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = const_cast<float**> (silence.getArrayOfWritePointers());
    output.channelBuffers32 = const_cast<float**> (buffer.getArrayOfWritePointers());
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = buffer.getNumSamples();
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    processor->process (data);
}

void Plugin::stopAudio()
{
    // Also called by the destructor, so it must tolerate audio never started.
    if (! active)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

// Empty map when the bytes hold no XML; a repeated id keeps its last value.
Values Plugin::valuesOf (const juce::MemoryBlock& state)
{
    Values values;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    return values;
}

juce::MemoryBlock Plugin::stateOf (const juce::XmlElement& document)
{
    juce::MemoryBlock state;
    // The inverse of valuesOf's parsing, used to build altered states for setState.
    juce::AudioProcessor::copyXmlToBinary (document, state);
    return state;
}
} // namespace rawhost
