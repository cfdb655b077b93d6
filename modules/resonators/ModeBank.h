#pragma once

// The per-sample core of a modal resonator: up to 128 two-pole band-pass modes summed
// into one output. This is where the instrument spends its time (8 voices x 4 slots x
// 128 modes at 48 kHz is about 200 million mode updates a second), so the modes are
// stored as parallel arrays and the fast kernels run 4 or 8 modes per instruction.
// The feedback matrix feeds each resonator one sample at a time, so the kernels
// vectorise across modes, never across time. Where a resonator takes no feedback it runs
// a whole block at once: each kernel's block form keeps a small bank's states in
// registers and sums the modes of eight samples together, which removes the fixed cost
// per call (the indirect call, loading and storing the states, the horizontal sum) that
// dominates a bank of 16 modes or fewer.
//
// Coefficients are those of a transposed direct-form II biquad normalised by a0. The
// plain kernel evaluates the general biquad and is the reference; the fast kernels rely
// on b1 = 0 and b2 = -b0, which holds exactly for the constant 0 dB peak band-pass that
// every mode uses (a test holds the two together).
class ModeBank
{
public:
    static constexpr int maxModes = 128;

    enum class Kernel { reference, sse2, avx2 };

    ModeBank() noexcept;

    // The widest kernel this processor runs, probed once per process.
    static Kernel bestKernel() noexcept;
    static bool isAvailable (Kernel kernel) noexcept;
    static const char* kernelName (Kernel kernel) noexcept;

    // Every bank starts on bestKernel(); tests and benchmarks pick others. A bank that was
    // given a mode the fast kernels cannot run stays on the plain one.
    void useKernel (Kernel kernel) noexcept;
    Kernel kernel() const noexcept { return selected; }

    // Coefficients and output weight of slot j; its states are kept.
    // Inline: a rebuild sets every mode, and the call per mode was 2% of a patch whose
    // plates rebuild every block.
    void setMode (int j, float newB0, float newB1, float newB2, float newA1, float newA2, float amplitude) noexcept
    {
        if (newB1 != 0.0f || newB2 != -newB0) [[unlikely]]
            keepGeneralModes();
        b0[j] = newB0;
        b1[j] = newB1;
        b2[j] = newB2;
        a1[j] = newA1;
        a2[j] = newA2;
        amp[j] = amplitude;
    }
    void setAmplitude (int j, float amplitude) noexcept { amp[j] = amplitude; }

    // Slots from n on fall silent and forget their states, so that a mode that comes back
    // later starts from rest instead of replaying energy stored at another frequency. The
    // fast kernels run these silent slots up to their vector width, where they stay zero.
    void setActiveModes (int n) noexcept;
    int activeModes() const noexcept { return active; }

    void clearStates() noexcept;

    float process (float x) noexcept { return kernels.run (*this, x); }
    float processReference (float x) noexcept;

    // output[t] is what process (input[t]) would return, called for t = 0 .. n-1 in order,
    // bit for bit. input and output may be the same array.
    void processBlock (const float* input, float* output, int n) noexcept { kernels.block (*this, input, output, n); }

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
    using RunBlock = void (*) (ModeBank&, const float*, float*, int) noexcept;
    // One kernel's per-sample and block forms, chosen together.
    struct Kernels
    {
        Run run;
        RunBlock block;
    };
    static Kernels kernelsFor (Kernel kernel) noexcept;
    // A mode that is not the band-pass the fast kernels assume (b1 = 0, b2 = -b0; they never
    // read b1 and b2) is a fault of the caller: it asserts, and the bank moves to the plain
    // kernel, which runs any biquad, rather than play another filter than the one set.
    void keepGeneralModes() noexcept;

    Kernels kernels;
    Kernel selected;
    bool generalModes = false;
    int active = 0;
};
