#pragma once

// The per-sample core of a modal resonator: up to 128 two-pole band-pass modes summed
// into one output. This is where the instrument spends its time (8 voices x 4 slots x
// 128 modes at 48 kHz is about 200 million mode updates a second), so the modes are
// stored as parallel arrays and the fast kernels run 4 or 8 modes per instruction.
// The feedback matrix feeds each resonator one sample at a time, so the kernels
// vectorise across modes, never across time.
//
// Coefficients are those of a transposed direct-form II biquad normalised by a0. The
// plain kernel evaluates the general biquad and is the reference; the fast kernels rely
// on b1 = 0 and b2 = -b0, which holds exactly for the constant 0 dB peak band-pass that
// every mode uses (a test holds the two together).
class ModeBank
{
public:
    static constexpr int maxModes = 128;

    enum class Kernel
    {
        reference,
        sse2,
        avx2
    };

    ModeBank() noexcept;

    // The widest kernel this processor runs, probed once per process.
    static Kernel bestKernel() noexcept;
    static bool isAvailable (Kernel kernel) noexcept;
    static const char* kernelName (Kernel kernel) noexcept;

    // Every bank starts on bestKernel(); tests and benchmarks pick others.
    void useKernel (Kernel kernel) noexcept;
    Kernel kernel() const noexcept { return selected; }

    // Coefficients and output weight of slot j; its states are kept.
    void setMode (int j, float b0, float b1, float b2, float a1, float a2, float amplitude) noexcept;
    void setAmplitude (int j, float amplitude) noexcept { amp[j] = amplitude; }

    // Slots from n on fall silent and forget their states, so that a mode that comes back
    // later starts from rest instead of replaying energy stored at another frequency. The
    // fast kernels run these silent slots up to their vector width, where they stay zero.
    void setActiveModes (int n) noexcept;
    int activeModes() const noexcept { return active; }

    void clearStates() noexcept;

    float process (float x) noexcept { return run (*this, x); }
    float processReference (float x) noexcept;

    alignas (32) float b0[maxModes] {};
    alignas (32) float b1[maxModes] {};
    alignas (32) float b2[maxModes] {};
    alignas (32) float a1[maxModes] {};
    alignas (32) float a2[maxModes] {};
    alignas (32) float z1[maxModes] {};
    alignas (32) float z2[maxModes] {};
    alignas (32) float amp[maxModes] {};

private:
    using Run = float (*) (ModeBank&, float) noexcept;
    static Run runFor (Kernel kernel) noexcept;

    Run run;
    Kernel selected;
    int active = 0;
};
