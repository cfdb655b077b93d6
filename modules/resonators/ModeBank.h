#pragma once

#include <cmath>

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
// Each mode is the constant 0 dB peak band-pass b0 (1 - z^-2) / (1 + a1 z^-1 + a2 z^-2),
// played in a form that keeps its pitch and damping at any rate: the transposed direct form
// stores a1 near -2 and a2 near 1, and a low mode at a high rate lives in their last bits
// (in single precision C1 at 192 kHz would ring 35 cents sharp, its damping off by a
// third). Here the input passes a shared (1 + z^-1) and each mode is a two-state loop
//     h = (g u - low) - c band,  low += f band,  band += f h,  output band,
// whose coefficients f (about omega), c - f (about omega / Q) and g are small numbers that
// single precision holds to its full relative accuracy. bandPass() gives them for a mode.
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

    // Every bank starts on bestKernel(); tests and benchmarks pick others.
    void useKernel (Kernel kernel) noexcept;
    Kernel kernel() const noexcept { return selected; }

    // A mode's coefficients in this form, from the sine and cosine of its omega, its alpha
    // (sin omega / 2Q) and its peak gain b0 / (alpha / (1 + alpha)): computed in double, where
    // none of them cancels, and only then rounded.
    struct Coefficients
    {
        float g = 0.0f, f = 0.0f, c = 0.0f;
    };
    static Coefficients bandPass (double sinOmega, double cosOmega, double alpha, double peakGain) noexcept
    {
        const auto onePlusAlpha = 1.0 + alpha;
        // f^2 = 1 + a1 + a2 = 2 (1 - cos omega) / (1 + alpha), with 1 - cos omega taken as
        // sin^2 / (1 + cos), which keeps its digits where omega is small.
        const auto f = std::abs (sinOmega) * std::sqrt (2.0 / ((1.0 + cosOmega) * onePlusAlpha));
        // f q = 1 - a2 = 2 alpha / (1 + alpha); g f = b0.
        const auto q = 2.0 * alpha / (onePlusAlpha * f);
        const auto b0 = alpha / onePlusAlpha * peakGain;
        return { (float) (b0 / f), (float) f, (float) (f + q) };
    }

    // Coefficients and output weight of slot j; its states are kept.
    // Inline: a rebuild sets every mode, and a call per mode would be 2% of a patch whose
    // plates rebuild every block.
    void setMode (int j, Coefficients k, float amplitude) noexcept
    {
        g[j] = k.g;
        f[j] = k.f;
        c[j] = k.c;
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

    alignas (32) float g[maxModes] {};
    alignas (32) float f[maxModes] {};
    alignas (32) float c[maxModes] {};
    alignas (32) float low[maxModes] {};
    alignas (32) float band[maxModes] {};
    alignas (32) float amp[maxModes] {};
    // The input of the last sample, for the shared (1 + z^-1).
    float lastInput = 0.0f;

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

    Kernels kernels;
    Kernel selected;
    int active = 0;
};
