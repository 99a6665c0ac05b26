// Measures of a wave capture: the spans that are heard, the RMS of a stretch, and sox's statistics
// of a stretch of a file.
#pragma once
#include "Sound/AudioTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace audiomeasure
{
using audiotest::RunCommand;
using audiotest::Wav;

struct Span
{
    double start, end;
};

// Spans of one channel whose 5 ms RMS exceeds `threshold`.
inline std::vector<Span> Spans(const Wav& w, int channel, double threshold)
{
    const int win = w.rate / 200;
    const size_t frames = w.samples.size() / size_t(w.channels);
    std::vector<Span> spans;
    bool in = false;
    for (size_t i = 0; i + size_t(win) <= frames; i += size_t(win))
    {
        double sum = 0;
        for (int k = 0; k < win; ++k)
        {
            double s = w.samples[(i + size_t(k)) * size_t(w.channels) + size_t(channel)];
            sum += s * s;
        }
        bool loud = std::sqrt(sum / win) > threshold;
        double t = double(i) / w.rate;
        if (loud && !in) spans.push_back({t, t});
        if (loud) spans.back().end = t + double(win) / w.rate;
        in = loud;
    }
    std::vector<Span> merged;
    for (const Span& s : spans)
        if (!merged.empty() && s.start - merged.back().end < 0.02)
            merged.back().end = s.end;
        else
            merged.push_back(s);
    return merged;
}

// RMS of one channel between two times.
inline double Rms(const Wav& w, int channel, double from, double to)
{
    size_t a = size_t(from * w.rate),
           b = std::min(size_t(to * w.rate), w.samples.size() / size_t(w.channels));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
    {
        double s = w.samples[i * size_t(w.channels) + size_t(channel)];
        sum += s * s;
    }
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

inline double SoxStat(const std::string& file, double from, double length, const char* key)
{
    char trim[64];
    std::snprintf(trim, sizeof trim, "trim %.3f %.3f", from, length);
    std::string text = RunCommand("sox '" + file + "' -n " + trim + " stat");
    size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    at = text.find(':', at);
    return std::atof(text.c_str() + at + 1);
}
} // namespace audiomeasure
