#include "engine/VoiceModSlot.h"

#include "engine/ModSlot.h"

bool VoiceModSlot::isEnvelope() const noexcept
{
    return ModSlot::truncatedIndex (type) == 1;
}

void VoiceModSlot::setSampleRate (double sampleRate)
{
    envelope.setSampleRate (sampleRate);
    envelope.reset();
    envelopeValue = 0.0f;
}

void VoiceModSlot::noteOn() noexcept
{
    // The start of the stage depends on the times: a slot that only now became an
    // envelope has not taken them yet.
    ModSlot::setEnvelopeTimes (envelope, attack, decay, sustain, release);
    envelope.noteOn();
}

void VoiceModSlot::noteOff() noexcept
{
    ModSlot::setEnvelopeTimes (envelope, attack, decay, sustain, release);
    envelope.noteOff();
}

float VoiceModSlot::advance (int numSamples) noexcept
{
    ModSlot::setEnvelopeTimes (envelope, attack, decay, sustain, release);
    return ModSlot::advanceEnvelope (envelope, envelopeValue, numSamples);
}
