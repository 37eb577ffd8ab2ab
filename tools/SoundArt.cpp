#include "BundleArt.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace art {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

void normalise(std::vector<float>& s, float peak) {
    float top = 0;
    for (float v : s)
        top = std::max(top, std::abs(v));
    if (top > 0)
        for (float& v : s)
            v = v / top * peak;
}

// Short linear ramps at both ends so that the sound starts and stops without a click.
void taper(std::vector<float>& s, int rate, double inSeconds, double outSeconds) {
    const size_t in = size_t(rate * inSeconds), out = size_t(rate * outSeconds);
    for (size_t i = 0; i < in && i < s.size(); ++i)
        s[i] *= float(i) / float(in);
    for (size_t i = 0; i < out && i < s.size(); ++i)
        s[s.size() - 1 - i] *= float(i) / float(out);
}

} // namespace

// A camera shutter: the blades open with a sharp click, a brief swish, and close again.
std::vector<float> shutterSound(int rate) {
    std::vector<float> s(size_t(rate * 0.25), 0.0f);
    std::mt19937 rng(1729); // fixed, so every build makes the same file
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    struct Click {
        double at, loudness, decay, thumpHz;
    };
    const Click clicks[] = {{0.004, 1.0, 0.0035, 190}, {0.105, 0.8, 0.0045, 150}};
    for (const Click& c : clicks) {
        const size_t start = size_t(c.at * rate);
        for (size_t i = start; i < s.size(); ++i) {
            const double t = double(i - start) / rate;
            const double env = std::exp(-t / c.decay);
            const double thump = std::sin(kTau * c.thumpHz * t) * std::exp(-t / 0.012);
            s[i] += float(c.loudness * (0.85 * noise(rng) * env + 0.45 * thump));
        }
    }
    // The swish of the blades travelling between the clicks.
    for (size_t i = size_t(0.01 * rate); i < size_t(0.11 * rate) && i < s.size(); ++i) {
        const double t = (double(i) / rate - 0.01) / 0.1;
        s[i] += float(0.12 * std::sin(std::numbers::pi * t) * noise(rng));
    }
    // A gentle low-pass takes the hiss off the noise.
    float held = 0;
    for (float& v : s) {
        held += 0.45f * (v - held);
        v = held;
    }
    taper(s, rate, 0.0005, 0.02);
    normalise(s, 0.7f);
    return s;
}

// A small bell: a bright fundamental with the inharmonic partials of a struck bar.
std::vector<float> tinkSound(int rate) {
    std::vector<float> s(size_t(rate * 0.4), 0.0f);
    const double f = 1318.5; // E6
    const struct {
        double ratio, amplitude, decay;
    } partials[] = {{1.0, 1.0, 0.13}, {2.756, 0.42, 0.06}, {5.404, 0.2, 0.035}, {8.933, 0.08, 0.02}};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        double v = 0;
        for (const auto& p : partials)
            v += p.amplitude * std::exp(-t / p.decay) * std::sin(kTau * f * p.ratio * t);
        s[i] = float(v);
    }
    taper(s, rate, 0.002, 0.03);
    normalise(s, 0.6f);
    return s;
}

} // namespace art
