// Writes every embedded resource file (pictures and impulse responses) into one directory.
//
// Everything is computed here from fixed seeds, so two runs give identical bytes on any
// machine: rooms from image-source shoebox models with a statistical tail, the forests from
// sparse scattering, the cabinets from a speaker/enclosure/microphone filter model, and the
// pictures drawn with a small anti-aliased rasteriser. No fonts and no outside data are used.
//
// Usage: BrisquellResourceGenerator <output directory>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Angles for the biquad formulas, the Box-Muller transform and the cosine fades all derive from
// this constant.
constexpr double pi = 3.14159265358979323846;

//==============================================================================
// A small seeded generator with the same output everywhere (std distributions are not).
class Random
{
public:
    // The seed is scrambled by a multiply and add, so nearby seeds such as 100, 101 and 102 start
    // from unrelated states.
    explicit Random (uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

    // One xorshift step of three shifts, then a multiply on output. The whole stream depends only
    // on the seed, which keeps every generated file reproducible.
    uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }

    // Keeps the top 53 bits and scales them by 2^-53, giving a double in [0, 1) that can be 0 but
    // never 1.
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform (double lo, double hi) { return lo + (hi - lo) * uniform(); }

    // Box-Muller transform giving one standard normal value per two uniform draws. u1 is held
    // above zero so the logarithm stays finite.
    double gaussian()
    {
        const auto u1 = std::max (uniform(), 1.0e-300);
        const auto u2 = uniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * pi * u2);
    }

private:
    uint64_t state;
};

//==============================================================================
// WAV output. JUCE's writer has no 32-bit integer PCM, so every format is written here.
enum class SampleFormat { int16, int24, int32, float32 };

// Little-endian, low byte first, as RIFF requires. Only the low 16 bits of v are written.
void put16 (std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back ((uint8_t) (v & 0xff));
    out.push_back ((uint8_t) ((v >> 8) & 0xff));
}

// Little-endian 32-bit value, written as the low half and then the high half.
void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

// Reports failure through the stream state, so a missing directory or a short write returns false
// instead of stopping the program.
bool writeFile (const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return file.good();
}

// Every channel must be at least as long as the first, and at least one channel is required,
// because the frame count comes from channels[0]. Samples are interleaved frame by frame after a
// 44-byte header.
bool writeWav (const std::string& path, const std::vector<std::vector<double>>& channels, int rate, SampleFormat format)
{
    const auto numChannels = (uint32_t) channels.size();
    const auto frames = (uint32_t) channels[0].size();
    const uint32_t bytesPerSample = format == SampleFormat::int16 ? 2 : format == SampleFormat::int24 ? 3 : 4;
    const auto dataSize = frames * numChannels * bytesPerSample;

    std::vector<uint8_t> out;
    out.reserve (44 + dataSize);
    out.insert (out.end(), { 'R', 'I', 'F', 'F' });
    // The RIFF size counts everything after these eight bytes: the 36 remaining header bytes plus
    // the sample data.
    put32 (out, 36 + dataSize);
    out.insert (out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (out, 16);
    // Format tag 3 marks IEEE float and 1 marks integer PCM. The fields that follow are channels,
    // rate, bytes per second, bytes per frame and bits per sample.
    put16 (out, format == SampleFormat::float32 ? 3 : 1);
    put16 (out, numChannels);
    put32 (out, (uint32_t) rate);
    put32 (out, (uint32_t) rate * numChannels * bytesPerSample);
    put16 (out, numChannels * bytesPerSample);
    put16 (out, bytesPerSample * 8);
    out.insert (out.end(), { 'd', 'a', 't', 'a' });
    put32 (out, dataSize);

    for (uint32_t i = 0; i < frames; ++i)
    {
        for (const auto& channel : channels)
        {
            // Values are clamped so scaling cannot overflow. The integer formats scale by the
            // largest positive code, so -1.0 maps to -32767 rather than -32768 in 16-bit.
            const auto x = std::clamp (channel[i], -1.0, 1.0);
            switch (format)
            {
                // lround rounds halves away from zero, so x = -0.5 gives -16384, which is 0xC000
                // in two's complement and is written as bytes 00 C0.
                case SampleFormat::int16: put16 (out, (uint32_t) (int32_t) std::lround (x * 32767.0)); break;
                case SampleFormat::int24:
                {
                    // The three low bytes of the two's-complement value form the 24-bit sample,
                    // and the sign byte above them is dropped.
                    const auto v = (uint32_t) (int32_t) std::lround (x * 8388607.0);
                    out.push_back ((uint8_t) (v & 0xff));
                    out.push_back ((uint8_t) ((v >> 8) & 0xff));
                    out.push_back ((uint8_t) ((v >> 16) & 0xff));
                    break;
                }
                case SampleFormat::int32: put32 (out, (uint32_t) (int32_t) std::llround (x * 2147483647.0)); break;
                case SampleFormat::float32:
                {
                    // The float's bit pattern is copied rather than converted, and then written
                    // little-endian.
                    const auto f = (float) x;
                    uint32_t bits;
                    std::memcpy (&bits, &f, 4);
                    put32 (out, bits);
                    break;
                }
            }
        }
    }
    return writeFile (path, out);
}

//==============================================================================
// Filters for the cabinet model and the room tails (direct form I biquads, RBJ formulas).
struct Biquad
{
    // The defaults make an identity filter with empty history, so a default Biquad passes input
    // through unchanged.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // Direct form I: keeps the last two inputs and outputs. Each filter carries state, so one
    // instance must process one signal only.
    double process (double x)
    {
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Divides every coefficient by a0 so process can use a leading output coefficient of 1.
    static Biquad make (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        Biquad q;
        q.b0 = b0 / a0;
        q.b1 = b1 / a0;
        q.b2 = b2 / a0;
        q.a1 = a1 / a0;
        q.a2 = a2 / a0;
        return q;
    }

    // RBJ low-pass with unity gain at DC. A q of 0.707 gives a Butterworth response.
    static Biquad lowPass (double rate, double f, double q)
    {
        const auto w = 2 * pi * f / rate, alpha = std::sin (w) / (2 * q), c = std::cos (w);
        return make ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    static Biquad highPass (double rate, double f, double q)
    {
        const auto w = 2 * pi * f / rate, alpha = std::sin (w) / (2 * q), c = std::cos (w);
        return make ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    // A = 10^(dB/40) gives the full dB boost or cut at f, with unity gain far from f. At 0 dB the
    // numerator and denominator match and the filter passes signal unchanged.
    static Biquad peak (double rate, double f, double q, double dB)
    {
        const auto a = std::pow (10.0, dB / 40), w = 2 * pi * f / rate, alpha = std::sin (w) / (2 * q), c = std::cos (w);
        return make (1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
    }
};

void normalisePeak (std::vector<std::vector<double>>& channels, double target)
{
    // The tiny floor avoids division by zero when every sample is silent; such input stays near
    // zero.
    double peak = 1.0e-12;
    for (const auto& ch : channels)
        for (auto x : ch)
            peak = std::max (peak, std::abs (x));
    // One gain for all channels keeps their balance. For example, a peak of 0.35 with a target of
    // 0.7 doubles every sample.
    for (auto& ch : channels)
        for (auto& x : ch)
            x *= target / peak;
}

//==============================================================================
// Rooms: image sources of a shoebox for the early part, an exponentially decaying noise tail
// (two bands, the upper one dying faster) for the late part.
struct Room
{
    // Axis lengths of the shoebox; the source and microphones are placed as fractions of them.
    double width, depth, height; // metres
    double reflection;           // pressure reflection coefficient of every wall
    double rt60Low, rt60High;    // seconds, below and above about 2 kHz
    // Length of the output; the image-source and tail code assume this is longer than 0.12 s plus
    // the 50 ms fade.
    double seconds;
    int rate;
    uint64_t seed;
};

// Splits one arrival between two samples. At 48000 Hz a time of 0.0001 s gives position 4.8, so
// 0.2 goes to sample 4 and 0.8 to sample 5. Arrivals whose second sample would fall past the end
// are dropped.
void addImpulse (std::vector<double>& out, double time, double amplitude, int rate)
{
    // Fractional delay by linear interpolation between the two nearest samples.
    const auto position = time * rate;
    const auto index = (size_t) position;
    const auto frac = position - (double) index;
    if (index + 1 < out.size())
    {
        out[index] += amplitude * (1 - frac);
        out[index + 1] += amplitude * frac;
    }
}

std::vector<std::vector<double>> makeRoom (const Room& room)
{
    constexpr double speedOfSound = 343.0;
    // The early part below uses no random draws, so the generator's stream goes entirely to the
    // tail noise.
    const auto frames = (size_t) (room.seconds * room.rate);
    std::vector<std::vector<double>> out (2, std::vector<double> (frames, 0.0));
    Random random (room.seed);

    const std::array<double, 3> size { room.width, room.depth, room.height };
    const std::array<double, 3> source { room.width * 0.31, room.depth * 0.27, 1.6 };
    const double earlyEnd = 0.12;
    // The order is large enough for images to reach past 0.12 s of travel along the shortest axis.
    // For the small room, 0.12 * 343 / 2.6 = 15.8, which rounds up to 16, plus 1 gives 17, so each
    // axis runs from -17 to 17.
    const auto maxOrder = (int) std::ceil (earlyEnd * speedOfSound / std::min ({ room.width, room.depth, room.height })) + 1;

    for (int ch = 0; ch < 2; ++ch)
    {
        // The two microphones sit 20 cm apart along the width, which gives the stereo image its
        // interaural delay.
        const std::array<double, 3> mic { room.width * 0.62 + (ch == 0 ? -0.1 : 0.1), room.depth * 0.71, 1.5 };
        for (int nx = -maxOrder; nx <= maxOrder; ++nx)
            for (int ny = -maxOrder; ny <= maxOrder; ++ny)
                for (int nz = -maxOrder; nz <= maxOrder; ++nz)
                    for (int px = 0; px < 2; ++px)
                        for (int py = 0; py < 2; ++py)
                            for (int pz = 0; pz < 2; ++pz)
                            {
                                const std::array<int, 3> n { nx, ny, nz }, p { px, py, pz };
                                double distance2 = 0;
                                int reflections = 0;
                                for (int a = 0; a < 3; ++a)
                                {
                                    // p mirrors the source across the wall at zero, and n shifts
                                    // it by whole pairs of room lengths. Together they cover every
                                    // image position along each axis.
                                    const auto image = (1 - 2 * p[(size_t) a]) * source[(size_t) a] + 2 * n[(size_t) a] * size[(size_t) a];
                                    distance2 += (image - mic[(size_t) a]) * (image - mic[(size_t) a]);
                                    // Number of wall bounces along this axis for this image. Its
                                    // sum over the axes is the exponent applied to the reflection
                                    // coefficient.
                                    reflections += std::abs (n[(size_t) a] - p[(size_t) a]) + std::abs (n[(size_t) a]);
                                }
                                const auto distance = std::sqrt (distance2);
                                const auto time = distance / speedOfSound;
                                // Images that arrive later than the early window are left to the
                                // statistical tail.
                                if (time > earlyEnd)
                                    continue;
                                // Amplitude falls as one over distance. The 0.5 m floor caps the
                                // gain at 2 for very close images.
                                addImpulse (out[(size_t) ch], time, std::pow (room.reflection, reflections) / std::max (distance, 0.5),
                                            room.rate);
                            }
    }

    // Late tail: Gaussian noise, two decay rates, faded in around the end of the early part.
    const auto direct = std::hypot (room.width * 0.31, room.depth * 0.44) / speedOfSound;
    // Early energy is measured on the left channel only, and both channels' tails are scaled from
    // it.
    double earlyEnergy = 0;
    for (auto x : out[0])
        earlyEnergy += x * x;
    // RMS the early energy would have if spread over 50 ms of samples, then taken down to 35%, so
    // the tail level follows each room's early part.
    const auto tailLevel = std::sqrt (earlyEnergy / (0.05 * room.rate)) * 0.35;

    for (int ch = 0; ch < 2; ++ch)
    {
        // The filters are created inside the channel loop, so the right channel's tail does not
        // inherit the left channel's filter state.
        auto split = Biquad::lowPass (room.rate, 2000.0, 0.707);
        auto air = Biquad::lowPass (room.rate, std::min (16000.0, room.rate * 0.45), 0.707);
        for (size_t i = 0; i < frames; ++i)
        {
            const auto t = (double) i / room.rate;
            const auto onset = std::clamp ((t - direct) / 0.06, 0.0, 1.0);
            const auto noise = random.gaussian();
            const auto low = split.process (noise);
            // Subtracting the low band from the noise leaves a complementary high band, so the two
            // bands sum back to the noise.
            const auto high = noise - low;
            // exp(-6.9078 t / rt60) reaches 0.001, which is -60 dB, at t = rt60. The high band
            // uses the shorter rt60High and dies faster.
            const auto decayed = low * std::exp (-6.9078 * t / room.rt60Low) + high * std::exp (-6.9078 * t / room.rt60High);
            // The onset ramp goes from 0 to 1 over 60 ms after the direct arrival. Squaring it
            // softens the start so the tail does not mask the early reflections.
            out[(size_t) ch][i] += air.process (decayed) * tailLevel * onset * onset;
        }
        // The last 50 ms fade out so the file ends in silence.
        const auto fade = (size_t) (0.05 * room.rate);
        // Linear fade from 1 to 0 over the last 50 ms; frames must be at least that long or the
        // index would underflow.
        for (size_t i = 0; i < fade; ++i)
            out[(size_t) ch][frames - fade + i] *= 1.0 - (double) i / (double) fade;
    }
    // Peak normalisation runs last, so tailLevel only sets the tail's level relative to the early
    // part, not the file's absolute level.
    normalisePeak (out, 0.7);
    return out;
}

// Forests: no walls; trunks scatter sparse, ever denser and weaker arrivals, each a short
// band-limited click; the ground adds one strong early reflection.
std::vector<std::vector<double>> makeForest (double seconds, double decay, int rate, uint64_t seed)
{
    // Stereo output. Each channel starts with the direct impulse and a ground reflection that is
    // inverted at -0.45 and arrives 0.3 ms later on the right.
    const auto frames = (size_t) (seconds * rate);
    std::vector<std::vector<double>> out (2, std::vector<double> (frames, 0.0));
    Random random (seed);

    for (int ch = 0; ch < 2; ++ch)
    {
        addImpulse (out[(size_t) ch], 0.0, 1.0, rate);
        addImpulse (out[(size_t) ch], 0.0042 + 0.0003 * ch, -0.45, rate);
    }

    // Arrivals stop 50 ms before the end, which leaves room for the other channel's extra delay of
    // up to 0.8 ms.
    double t = 0.006;
    while (t < seconds - 0.05)
    {
        // Arrival density grows with the area of the scattering ring, about t squared.
        const auto density = 60.0 + 9000.0 * t * t;
        // Exponential gaps give Poisson arrivals. At t = 0.1 s the density is 150 per second, a
        // mean gap of about 6.7 ms. At t = 1 s it is 9060 per second, about 0.11 ms.
        t += -std::log (std::max (random.uniform(), 1.0e-9)) / density;
        // Level combines the -60 dB-at-decay envelope with a 1/(1 + 12t) spreading loss, then a
        // Gaussian draw gives each arrival a random sign and size.
        const auto level = std::exp (-6.9078 * t / decay) * 0.5 / (1.0 + 12.0 * t);
        const auto amplitude = level * random.gaussian();
        // Each arrival lands on a random channel, and the other channel gets a slightly later,
        // weaker copy, so the two channels stay correlated but not identical.
        const auto ch = (size_t) (random.next() & 1);
        addImpulse (out[ch], t, amplitude, rate);
        addImpulse (out[1 - ch], t + random.uniform (0.0, 0.0008), amplitude * random.uniform (0.2, 0.7), rate);
    }

    // Bark and leaves absorb the highs: a gentle low-pass keeps the clicks from sounding digital.
    for (auto& channel : out)
    {
        // A new filter for each channel, so the left channel's history does not leak into the
        // right.
        auto soften = Biquad::lowPass (rate, 7000.0, 0.6);
        for (auto& x : channel)
            x = soften.process (x);
    }
    normalisePeak (out, 0.7);
    return out;
}

// Cabinets: enclosure resonance (resonant high-pass), cone break-up (peaks), the speaker's
// roll-off, and the microphone's distance comb and off-axis dip.
struct Cabinet
{
    // Channel count, rate, sample format and length in frames of one cabinet file; the same rate
    // must be passed to writeWav.
    int channels;
    int rate;
    SampleFormat format;
    int frames;
};

std::vector<std::vector<double>> makeCabinet (const Cabinet& cab, uint64_t seed)
{
    Random random (seed);
    // These draws describe the speaker and are shared by every channel. The order of all draws in
    // this function fixes the output, so reordering them changes every cabinet file.
    const auto resonance = random.uniform (70.0, 130.0);
    const auto resonanceQ = random.uniform (0.9, 2.0);
    const auto breakUp = random.uniform (1800.0, 3500.0);
    const auto rollOff = random.uniform (3800.0, 6500.0);
    const auto presence = random.uniform (900.0, 1500.0);

    std::vector<std::vector<double>> out;
    for (int ch = 0; ch < cab.channels; ++ch)
    {
        // A second microphone sits further off axis.
        const auto offAxis = random.uniform (0.0, 1.0) + ch * 0.7;
        // The stages run in this order on one impulse. Off-axis placement deepens the 5 to 8 kHz
        // dip by 6 dB per unit and lowers the first roll-off by 25% per unit.
        std::vector<Biquad> chain { Biquad::highPass (cab.rate, resonance, resonanceQ),
                                    Biquad::peak (cab.rate, breakUp, random.uniform (2.0, 5.0), random.uniform (3.0, 8.0)),
                                    Biquad::peak (cab.rate, presence, 1.2, random.uniform (-4.0, 4.0)),
                                    Biquad::peak (cab.rate, random.uniform (5000.0, 8000.0), 2.0, -6.0 * offAxis),
                                    Biquad::lowPass (cab.rate, rollOff * (1.0 - 0.25 * offAxis), 0.8),
                                    Biquad::lowPass (cab.rate, rollOff * 1.3, 0.6) };
        // At 44100 Hz the delay is 17 to 66 samples, so it never coincides with the impulse at
        // sample 0.
        const auto reflectionDelay = (size_t) (random.uniform (0.0004, 0.0015) * cab.rate);
        const auto reflectionGain = random.uniform (0.15, 0.35);

        std::vector<double> channel ((size_t) cab.frames, 0.0);
        for (size_t i = 0; i < channel.size(); ++i)
        {
            // Input is a unit impulse followed by one inverted reflection, which gives the
            // microphone's comb before the filter chain.
            auto x = i == 0 ? 1.0 : 0.0;
            if (i == reflectionDelay)
                x -= reflectionGain;
            for (auto& stage : chain)
                x = stage.process (x);
            channel[i] = x;
        }
        // A short cosine fade over the last fifth keeps the truncation inaudible.
        const auto fade = channel.size() / 5;
        for (size_t i = 0; i < fade; ++i)
            channel[channel.size() - fade + i] *= 0.5 + 0.5 * std::cos (pi * (double) i / (double) fade);
        out.push_back (std::move (channel));
    }
    // A shared gain across channels keeps the level difference between the two microphones.
    normalisePeak (out, 0.8);
    return out;
}

//==============================================================================
// Pictures: a straight-alpha RGBA canvas, shapes given by signed distance (pixels), one pixel
// of anti-aliasing at their edges.
struct Colour
{
    // Components run from 0 to 1. Colour is not premultiplied by alpha.
    double r, g, b, a;
};

class Canvas
{
public:
    // Starts fully transparent, so drawings without a background keep their alpha in the PNG.
    Canvas (int w, int h) : width (w), height (h), pixels ((size_t) (w * h), Colour { 0, 0, 0, 0 }) {}

    // Shapes are composited in call order, source over destination. distance is negative inside
    // the shape, and colour can vary across the area it covers.
    void fill (const std::function<double (double, double)>& distance, const std::function<Colour (double, double)>& colour)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto px = x + 0.5, py = y + 0.5;
                // Sampled at the pixel centre. A distance of -0.5 or less gives full coverage,
                // +0.5 or more gives none, and an edge through the centre gives half.
                const auto coverage = std::clamp (0.5 - distance (px, py), 0.0, 1.0);
                if (coverage <= 0.0)
                    continue;
                auto c = colour (px, py);
                c.a *= coverage;
                auto& d = pixels[(size_t) (y * width + x)];
                // Source-over in straight alpha: colours are weighted by their alphas and then
                // divided back by the result alpha.
                const auto outA = c.a + d.a * (1 - c.a);
                if (outA <= 0)
                    continue;
                d.r = (c.r * c.a + d.r * d.a * (1 - c.a)) / outA;
                d.g = (c.g * c.a + d.g * d.a * (1 - c.a)) / outA;
                d.b = (c.b * c.a + d.b * d.a * (1 - c.a)) / outA;
                d.a = outA;
            }
    }

    // Rec. 709 luma weights; alpha is kept, so transparent areas stay transparent.
    Canvas grey() const
    {
        Canvas result (width, height);
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const auto& p = pixels[i];
            const auto l = 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
            result.pixels[i] = { l, l, l, p.a };
        }
        return result;
    }

    // Writes the IHDR, IDAT and IEND chunks, with the pixel rows zlib-compressed at level 9.
    bool writePng (const std::string& path) const
    {
        std::vector<uint8_t> raw;
        raw.reserve ((size_t) (height * (1 + width * 4)));
        for (int y = 0; y < height; ++y)
        {
            // Filter type 0 on every row leaves the raw bytes for zlib alone to compress.
            raw.push_back (0); // no filter
            for (int x = 0; x < width; ++x)
            {
                const auto& p = pixels[(size_t) (y * width + x)];
                for (auto v : { p.r, p.g, p.b, p.a })
                    raw.push_back ((uint8_t) std::lround (std::clamp (v, 0.0, 1.0) * 255.0));
            }
        }

        // compressBound gives enough room for the worst case, and compress2 shrinks compressedSize
        // to the bytes it actually used.
        auto compressedSize = compressBound ((uLong) raw.size());
        std::vector<uint8_t> compressed (compressedSize);
        if (compress2 (compressed.data(), &compressedSize, raw.data(), (uLong) raw.size(), 9) != Z_OK)
            return false;
        compressed.resize (compressedSize);

        std::vector<uint8_t> out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        // Chunk layout is a big-endian length, then the four-byte type, the data, and a CRC-32
        // taken over the type and data but not the length.
        auto chunk = [&out] (const char* type, const std::vector<uint8_t>& data) {
            const auto length = (uint32_t) data.size();
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back ((uint8_t) (length >> shift));
            const auto start = out.size();
            out.insert (out.end(), type, type + 4);
            out.insert (out.end(), data.begin(), data.end());
            const auto crc = (uint32_t) crc32 (0, out.data() + start, (uInt) (out.size() - start));
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back ((uint8_t) (crc >> shift));
        };
        std::vector<uint8_t> header;
        for (auto v : { (uint32_t) width, (uint32_t) height })
            for (int shift = 24; shift >= 0; shift -= 8)
                header.push_back ((uint8_t) (v >> shift));
        // Bit depth 8 and colour type 6, then the compression, filter and interlace methods, all
        // 0.
        header.insert (header.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA
        chunk ("IHDR", header);
        chunk ("IDAT", compressed);
        chunk ("IEND", {});
        return writeFile (path, out);
    }

private:
    int width, height;
    std::vector<Colour> pixels;
};

// Signed distance to a rectangle centred at (cx, cy) with half sizes hw and hh and corners of
// radius r. It is negative inside and zero on the edge.
double roundedBox (double x, double y, double cx, double cy, double hw, double hh, double r)
{
    const auto qx = std::abs (x - cx) - hw + r, qy = std::abs (y - cy) - hh + r;
    return std::hypot (std::max (qx, 0.0), std::max (qy, 0.0)) + std::min (std::max (qx, qy), 0.0) - r;
}

// Signed distance to a circle. Wrapping it as abs(...) - t gives a ring of width 2t.
double circle (double x, double y, double cx, double cy, double r)
{
    return std::hypot (x - cx, y - cy) - r;
}

std::function<Colour (double, double)> solid (Colour c)
{
    return [c] (double, double) { return c; };
}

// Fills are layered back to front, so later parts cover earlier ones where their alphas allow.
Canvas drawValve()
{
    Canvas canvas (484, 480);
    const double cx = 242;

    // Soft glow behind the glass.
    canvas.fill ([&] (double x, double y) { return circle (x, y, cx, 250, 170); },
                 [&] (double x, double y) {
                     // Glow alpha falls quadratically from 0.35 at the centre to 0 at the radius.
                     const auto d = std::hypot (x - cx, y - 250) / 170.0;
                     return Colour { 1.0, 0.55, 0.15, 0.35 * (1 - d) * (1 - d) };
                 });
    // Glass envelope: a tall capsule with a domed top, lighter towards its left edge.
    canvas.fill ([&] (double x, double y) { return roundedBox (x, y, cx, 215, 105, 185, 100); },
                 [&] (double x, double) {
                     const auto shade = 0.55 + 0.35 * std::exp (-std::pow ((x - (cx - 60)) / 30.0, 2.0));
                     return Colour { 0.75 * shade, 0.82 * shade, 0.88 * shade, 0.45 };
                 });
    // Anode plates, getter ring and the glowing heater.
    canvas.fill ([&] (double x, double y) { return roundedBox (x, y, cx - 38, 250, 22, 95, 4); }, solid ({ 0.28, 0.29, 0.31, 1.0 }));
    canvas.fill ([&] (double x, double y) { return roundedBox (x, y, cx + 38, 250, 22, 95, 4); }, solid ({ 0.32, 0.33, 0.35, 1.0 }));
    canvas.fill ([&] (double x, double y) { return roundedBox (x, y, cx, 250, 9, 100, 3); },
                 [&] (double, double y) {
                     const auto glow = std::exp (-std::pow ((y - 250) / 80.0, 2.0));
                     return Colour { 1.0, 0.45 + 0.4 * glow, 0.1 + 0.3 * glow, 1.0 };
                 });
    // A ring of radius 38 and width 8 near the top of the glass.
    canvas.fill ([&] (double x, double y) { return std::abs (circle (x, y, cx, 95, 38)) - 4; }, solid ({ 0.55, 0.57, 0.6, 0.9 }));
    // Highlight along the glass.
    canvas.fill ([&] (double x, double y) { return roundedBox (x, y, cx - 75, 190, 7, 110, 7); }, solid ({ 1, 1, 1, 0.35 }));
    // Base and pins.
    canvas.fill ([&] (double x, double y) { return roundedBox (x, y, cx, 415, 110, 28, 10); },
                 [&] (double, double y) {
                     // Shade rises from 0.12 at the top of the base (y = 387) to 0.22 at its
                     // bottom (y = 443).
                     const auto s = 0.12 + 0.1 * (y - 387) / 56.0;
                     return Colour { s, s, s * 1.1, 1.0 };
                 });
    // fill runs at once, so capturing the loop variable by reference still sees the current pin.
    for (int pin = -3; pin <= 3; ++pin)
        canvas.fill ([&] (double x, double y) { return roundedBox (x, y, cx + pin * 28, 455, 4, 14, 3); },
                     solid ({ 0.78, 0.7, 0.45, 1.0 }));
    return canvas;
}

Canvas drawLogo()
{
    // The odd width gives a half-pixel centre at 134.5, so the rings are symmetric around it.
    Canvas canvas (269, 227);
    const double cx = 134.5, cy = 113.5;
    // Rings spreading from a struck point: a resonance, in the product's accent colours.
    for (int ring = 4; ring >= 1; --ring)
    {
        // Rings are drawn from the outside in. fade goes from 0.28 for ring 4 to 0.82 for ring 1,
        // so inner rings are brighter and more opaque.
        const auto radius = 22.0 * ring;
        const auto fade = 1.0 - 0.18 * ring;
        canvas.fill ([=] (double x, double y) { return std::abs (circle (x, y, cx, cy, radius)) - 3.5; },
                     solid ({ 0.15 + 0.2 * fade, 0.75 * fade + 0.2, 0.95, 0.35 + 0.6 * fade }));
    }
    canvas.fill ([=] (double x, double y) { return circle (x, y, cx, cy, 12); }, solid ({ 1.0, 0.62, 0.18, 1.0 }));
    // A plate seen at an angle, crossing the rings.
    canvas.fill (
        [=] (double x, double y) {
            // Rotates the coordinates so the plate, 240 by 10 pixels, lies tilted across the
            // rings. The 0.94 and 0.34 pair is close to a unit vector.
            const auto u = (x - cx) * 0.94 + (y - cy) * 0.34, v = -(x - cx) * 0.34 + (y - cy) * 0.94;
            return roundedBox (u, v, 0, 0, 120, 5, 4);
        },
        solid ({ 0.92, 0.92, 0.95, 0.85 }));
    return canvas;
}
} // namespace

int main (int argc, char** argv)
{
    // Fewer than one argument leaves no output directory, which exits with status 2.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string (argv[1]) + "/";
    // Failures are collected rather than returned, so every file is still attempted and the exit
    // status reports whether any failed.
    bool ok = true;

    // The colour and grey pictures come from the same drawing.
    const auto valve = drawValve();
    ok &= valve.writePng (dir + "tube.png");
    ok &= valve.grey().writePng (dir + "tube_bw.png");
    ok &= drawLogo().writePng (dir + "logo686.png");

    using F = SampleFormat;
    // Channels, rate, sample format, length: entries 1 to 19.
    const Cabinet cabinets[] = {
        { 1, 44100, F::int24, 4096 },   { 1, 48000, F::int24, 4096 }, { 1, 48000, F::int24, 2048 },  { 1, 44100, F::int24, 8192 },
        { 2, 48000, F::int16, 4096 },   { 2, 48000, F::int16, 6000 }, { 1, 44100, F::int24, 400 },   { 1, 44100, F::float32, 4096 },
        { 1, 44100, F::float32, 3000 }, { 2, 44100, F::int24, 4096 }, { 2, 44100, F::int24, 2048 },  { 1, 44100, F::int24, 4096 },
        { 1, 44100, F::int24, 4096 },   { 1, 44100, F::int24, 8192 }, { 1, 48000, F::int32, 4096 },  { 1, 44100, F::int24, 2048 },
        { 1, 44100, F::int24, 4096 },   { 1, 48000, F::int32, 3000 }, { 1, 44100, F::int24, 22050 },
    };
    // The count must match the number of entries in cabinets. Each cabinet gets its own seed, 100
    // + i, and a two-digit name from 01 to 19.
    for (int i = 0; i < 19; ++i)
    {
        char name[32];
        std::snprintf (name, sizeof (name), "Cab %02d.wav", i + 1);
        // The cabinet's own rate is used both for its filters and for its header, so the two
        // agree.
        ok &= writeWav (dir + name, makeCabinet (cabinets[i], 100 + (uint64_t) i), cabinets[i].rate, cabinets[i].format);
    }

    // The chamber is a hall: large, hard walls, long tail.
    ok &= writeWav (dir + "Council Chamber.wav", makeRoom ({ 24.0, 17.0, 11.0, 0.92, 2.4, 1.5, 2.5, 96000, 1 }), 96000, F::int32);
    ok &= writeWav (dir + "Forest long.wav", makeForest (2.5, 2.2, 48000, 2), 48000, F::int32);
    ok &= writeWav (dir + "Forest short.wav", makeForest (1.6, 0.9, 48000, 3), 48000, F::int32);
    // Room values follow the Room field order: width, depth, height, reflection, low and high
    // rt60, seconds, rate and seed.
    ok &= writeWav (dir + "Rectangular room large.wav", makeRoom ({ 14.0, 10.0, 5.0, 0.85, 1.6, 0.9, 3.0, 48000, 4 }), 48000, F::int24);
    ok &= writeWav (dir + "Rectangular room medium.wav", makeRoom ({ 8.0, 6.0, 3.2, 0.82, 1.0, 0.6, 2.2, 48000, 5 }), 48000, F::int24);
    ok &= writeWav (dir + "Rectangular room small.wav", makeRoom ({ 4.5, 3.6, 2.6, 0.78, 0.6, 0.35, 1.6, 48000, 6 }), 48000, F::int24);

    // Writes are not undone on failure, so a partial directory can remain.
    if (! ok)
        std::fprintf (stderr, "could not write every resource into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
