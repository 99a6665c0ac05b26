// quenbo_pack: the game's sounds, synthesised from short recipes (game/sounds.txt) and the music
// loop from a note table (game/music.txt), written as mono 16-bit WAV at 22050 Hz.
#include "QuenboPack.h"

#include <cmath>
#include <map>

namespace
{
// Synthesises sound as float samples and packs them into a WAV file image. Sound_Effect renders
// one table row and Sound_Music a whole table; both drive an Oscillator sample by sample and shape
// its output with an envelope that fades in and out. Sound_Wav takes such a sample vector, clamps
// it and writes it behind a 44-byte header. No sound state is kept between calls, and a bad table
// ends the process through Pack_Fail.
constexpr double kPi = 3.14159265358979323846;

enum class Wave
{
    Sine,
    Square,
    Triangle,
    Noise
};

// There is no return after the last test because Pack_Fail exits the process.
Wave ParseWave(const Table& t, const TableRow& r, size_t i)
{
    const std::string& w = Table_Cell(t, r, i);
    if (w == "sine") return Wave::Sine;
    if (w == "square") return Wave::Square;
    if (w == "triangle") return Wave::Triangle;
    if (w == "noise") return Wave::Noise;
    Pack_Fail("%s:%d: unknown wave \"%s\" (sine, square, triangle, noise)", t.path.c_str(), r.line,
              w.c_str());
}

// One oscillator; the noise is a fixed-seed generator so that every build writes the same bytes.
struct Oscillator
{
    Wave wave;
    double phase = 0.0; // in turns
    uint32_t seed = 0x9E3779B9u;
    float Next(double frequency)
    {
        // Accumulating the phase, rather than computing it from the time, keeps the wave
        // continuous while the frequency sweeps or a new note starts. Dropping whole turns keeps
        // it from 0 to below 1, as the cases below expect.
        phase += frequency / kSampleRate;
        phase -= std::floor(phase);
        switch (wave)
        {
        case Wave::Sine:
            return float(std::sin(2.0 * kPi * phase));
        case Wave::Square:
            return phase < 0.5 ? 1.0f : -1.0f;
        case Wave::Triangle:
            return float(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
        case Wave::Noise:
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits give 0 to 16777215; subtracting 8388608 and dividing by it maps
            // them to -1 up to just below 1. The frequency has no effect here.
            return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
        }
        return 0.0f;
    }
};

// Note names as in "C4", "F#2", "Bb3": the frequency in Hz, or 0 when the text is no note.
double NoteFrequency(const std::string& note)
{
    static const std::map<char, int> kSemitone = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                  {'G', 7}, {'A', 9}, {'B', 11}};
    if (note.size() < 2 || !kSemitone.count(note[0])) return 0.0;
    int semitone = kSemitone.at(note[0]);
    size_t at = 1;
    if (note[at] == '#')
        ++semitone, ++at;
    else if (note[at] == 'b')
        --semitone, ++at;
    // Exactly one octave digit must remain, 0 to 8.
    if (at + 1 != note.size() || note[at] < '0' || note[at] > '8') return 0.0;
    // Puts A4 at 69, which gives 440 Hz. Bb3 is 12 * 4 + 10 = 58, eleven semitones lower, about
    // 233 Hz; Cb4 becomes 59, the same as B3.
    const int midi = 12 * (note[at] - '0' + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}
} // namespace

std::vector<uint8_t> Sound_Wav(const std::vector<float>& samples)
{
    const uint32_t dataBytes = uint32_t(samples.size()) * 2;
    std::vector<uint8_t> w;
    w.reserve(44 + size_t(dataBytes));
    // Appends the lowest byte first, as WAV wants, whatever the byte order of the building
    // machine.
    auto put = [&w](uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            w.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&w](const char* t) { w.insert(w.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(kSampleRate, 4);
    put(kSampleRate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (float s : samples)
    {
        // Sound_Music sums its voices without a limit, so a sample can pass 1; clamping keeps it
        // from wrapping round in 16 bits. Full scale becomes 32767 or -32767, and 0.5 becomes
        // 16384.
        const float c = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
        put(uint16_t(int16_t(std::lround(c * 32767.0f))), 2);
    }
    return w;
}

// Reads five cells from index first on: wave, start and end frequency, length in seconds and decay
// rate per second.
std::vector<float> Sound_Effect(const Table& t, const TableRow& r, size_t first)
{
    Oscillator osc{ParseWave(t, r, first)};
    const double f0 = Table_Real(t, r, first + 1), f1 = Table_Real(t, r, first + 2);
    const double length = Table_Real(t, r, first + 3), decay = Table_Real(t, r, first + 4);
    if (length <= 0.0 || length > 10.0 || f0 < 0.0 || f1 < 0.0)
        Pack_Fail("%s:%d: effect length or frequency out of range", t.path.c_str(), r.line);
    const size_t count = size_t(length * kSampleRate);
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i)
    {
        const double s = double(i) / kSampleRate, u = double(i) / double(count);
        // Equal times give equal ratios: from 400 to 100 Hz the midpoint is 200. The inner test
        // avoids dividing by a start of 0, which holds the frequency at 0 throughout.
        const double frequency = f0 * std::pow(f1 / (f0 > 0.0 ? f0 : 1.0), u); // exponential sweep
        // 4 ms attack, exponential decay, and a 4 ms release so the end never clicks.
        const double envelope = std::min(1.0, s / 0.004) * std::exp(-decay * s) *
                                std::min(1.0, double(count - i) / (0.004 * kSampleRate));
        out[i] = float(0.6 * envelope) * osc.Next(frequency);
    }
    return out;
}

std::vector<float> Sound_Music(const Table& music)
{
    double tempo = 0.0;
    struct Voice
    {
        Wave wave;
        double volume;
        std::vector<std::string> notes;
    };
    std::map<std::string, Voice> voices;
    // The map sorts by name, so this keeps the order in which voices first appear; the first one
    // sets the cell count the others must match.
    std::vector<std::string> order;
    for (const TableRow& r : music.rows)
    {
        const std::string& key = Table_Cell(music, r, 0);
        if (key == "tempo")
            tempo = Table_Real(music, r, 1);
        else if (key == "voice")
        {
            const std::string& name = Table_Cell(music, r, 1);
            // A voice may run over several rows: later rows with its name only append notes. Their
            // wave and volume cells still take up their places, but are not read.
            if (!voices.count(name))
            {
                voices[name] = {ParseWave(music, r, 2), Table_Real(music, r, 3), {}};
                order.push_back(name);
            }
            for (size_t i = 4; i < r.cells.size(); ++i)
            {
                const std::string& n = r.cells[i];
                if (n != "." && n != "-" && NoteFrequency(n) == 0.0)
                    Pack_Fail("%s:%d: \"%s\" is no note (C4, F#2, Bb3, \".\" rest, \"-\" hold)",
                              music.path.c_str(), r.line, n.c_str());
                voices[name].notes.push_back(n);
            }
        }
        else
            Pack_Fail("%s:%d: unknown key \"%s\"", music.path.c_str(), r.line, key.c_str());
    }
    // The tempo starts at 0, so a table without a tempo row fails here too.
    if (tempo < 30.0 || tempo > 400.0 || order.empty())
        Pack_Fail("%s: needs a tempo and a voice", music.path.c_str());
    const size_t cells = voices[order[0]].notes.size();
    for (const std::string& name : order)
        if (voices[name].notes.size() != cells)
            Pack_Fail("%s: voice %s has %zu cells, the first voice %zu", music.path.c_str(), name.c_str(),
                      voices[name].notes.size(), cells);
    // At tempo 120 this is 5512.5, rounded to 5513 samples. Rounding once keeps all voices on the
    // same grid.
    const size_t cellSamples = size_t(std::lround(kSampleRate * 30.0 / tempo)); // an eighth note
    std::vector<float> out(cells * cellSamples, 0.0f);
    for (const std::string& name : order)
    {
        Voice& v = voices[name];
        Oscillator osc{v.wave};
        double frequency = 0.0;
        size_t noteStart = 0, noteEnd = 0; // samples of the sounding note (with its holds)
        for (size_t c = 0; c < cells; ++c)
        {
            const std::string& n = v.notes[c];
            // A hold was already rendered with the note before it; one that opens a voice has no
            // note and stays silent.
            if (n == "-") continue;
            frequency = n == "." ? 0.0 : NoteFrequency(n);
            noteStart = c * cellSamples;
            noteEnd = noteStart + cellSamples;
            // Takes in the holds that follow: "C4 - -" sounds for three cells under one envelope.
            // The bound is tested first, so a hold in the last cell is not read past.
            while (noteEnd / cellSamples < cells && v.notes[noteEnd / cellSamples] == "-")
                noteEnd += cellSamples;
            if (frequency == 0.0) continue;
            for (size_t i = noteStart; i < noteEnd; ++i)
            {
                const double s = double(i - noteStart) / kSampleRate;
                const double envelope = std::min(1.0, s / 0.005) * std::exp(-3.0 * s) *
                                        std::min(1.0, double(noteEnd - i) / (0.005 * kSampleRate));
                out[i] += float(v.volume * envelope) * osc.Next(frequency);
            }
        }
    }
    return out;
}
