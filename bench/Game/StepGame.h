// A script game run frame by frame for the game-step benchmarks (bench/Game/GameSteps_bench.cpp,
// bench/Game/Growth_bench.cpp): its description (docs/making-games.md) with its size written in,
// packed by script_pack's library as byte code or source text, loaded, its first room started,
// then whole frames through the runner's frame on the dropping device of
// bench/Graphics/BenchDevice.h (so the draw walk and the draw events run and no pixels are made),
// timed in processor seconds, and a piece of code run after them that hands on a checksum.
#pragma once
#include "Code/SuiteGame.h"
#include "Graphics/BenchDevice.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The description with {N} (the game's size), {W} and {H} (its room) written in.
inline std::string StepGame_Substituted(const char* text, long n, long width, long height)
{
    std::string out = text;
    const std::pair<const char*, std::string> fields[] = {
        {"{N}", std::to_string(n)}, {"{W}", std::to_string(width)}, {"{H}", std::to_string(height)}};
    for (const auto& [key, value] : fields)
        for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
            out.replace(at, std::strlen(key), value);
    return out;
}

// The side of a square room of `area` pixels per instance for n instances, in whole 32-pixel
// cells, so that twice the instances meet as often.
inline long StepGame_Side(long n, long area)
{
    return std::lround(std::sqrt(double(n) * double(area)) / 32.0) * 32;
}

// The data file of a description whose images lie in the sample game's folder.
inline bool StepGame_Build(const std::string& description, bool sourceText, std::vector<uint8_t>& out,
                           std::string& error)
{
    ScriptPackGame game;
    game.folder = VANTOR_BENCH_SPRITE_DIR;
    if (!ScriptPack_Parse(description, game, error)) return false;
    game.sourceText = sourceText;
    return ScriptPack_Build(game, out, error);
}

// The game in the interpreter's form, `frames` frames: processor seconds of the frames (-1 when
// the game did not load, stopped early or `finish` did not compile) and the global "result" that
// `finish` sets, run after the frames by the first active instance.
inline double StepGame_Run(const std::vector<uint8_t>& game, bool tree, long frames, const char* finish,
                           double& result)
{
    CodeUseTreeMode = tree;
    BenchDevice_OpenNull(256);
    double seconds = -1;
    result = 0;
    if (SuiteGame_Start(game))
    {
        const double start = CpuSeconds();
        long done = 0;
        for (; done < frames && Runner_IsRunning(); ++done)
            Run_Frame();
        seconds = done == frames ? CpuSeconds() - start : -1;
        CCode code(finish, 0);
        CInstance* self = Instance_ActiveFirst();
        if (seconds >= 0 && self && code.Compile("finish"))
        {
            const int32_t resultId = Code_Variable_FindOrAdd("result");
            Value out = Value_MakeUndefined();
            Code_Execute(self, self, &code, out);
            Value_Release(out);
            Value r = Value_MakeUndefined();
            Variable_GetGlobal(resultId, ARRAY_INDEX_NONE, r);
            result = Value_AsReal(r);
            Value_Release(r);
        }
        else
            seconds = -1;
    }
    SuiteGame_Stop();
    BenchDevice_Close(false);
    CodeUseTreeMode = false;
    return seconds;
}
