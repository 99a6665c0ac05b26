// The script compiler against luac 5.4 on a generated program of about 10 MB (GeneratedSource.h):
// each round compiles the script text in this process (timed around CCode::Compile: lexing,
// resolution, parsing, checks and byte code), then runs `luac5.4 -p` on the Lua form of the same
// statements (timed around the process; luac parses and generates code, -p skips only writing it).
// Times and their ratio are medians over the rounds, ratios taken round by round.
// Peak memory: the compile's rise of this process's peak resident size (reset before each compile
// through /proc/self/clear_refs; run the scene alone, as later rounds reuse what the first grew),
// and luac's whole-process peak when /usr/bin/time is present.
// Equality: both forms run once and their checksums must agree (results_equal).
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Variable.h"
#include "Function/Function_Register.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"
#include "Code/GeneratedSource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr size_t kSourceBytes = 10u * 1024u * 1024u;

struct Sources
{
    GeneratedSource source;
    std::string luaPath;
};

const Sources& GetSources()
{
    static Sources* sources = [] {
        auto* s = new Sources;
        GenerateSource(kSourceBytes, s->source);
        s->luaPath = (std::filesystem::temp_directory_path() / "vantor_compile_bench.lua").string();
        std::ofstream(s->luaPath, std::ios::binary) << s->source.lua;
        return s;
    }();
    return *sources;
}

void Setup()
{
    static bool done = false;
    if (!done)
    {
        BuiltinVariables_Init();
        Variable_InitGlobals();
        Constant_RegisterBuiltins();
        done = true;
    }
    // Another scene may have emptied the built-in table.
    if (Code_Function_FindBuiltin("string_length") < 0) MathFunctions_Register();
}

// A "Name: value kB" line of /proc/self/status, in bytes (0 when absent).
int64_t StatusBytes(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t n = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1) * 1024;
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Seconds to compile the code object's text; the rise of the peak resident size; whether it
// compiled.
double CompileScript(CCode& code, int64_t& peakRise, bool& ok)
{
    ResetPeak();
    int64_t before = StatusBytes("VmRSS");
    auto start = std::chrono::steady_clock::now();
    ok = code.Compile("bench_compile");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakRise = StatusBytes("VmHWM") - before;
    return seconds;
}

// Seconds of `luac5.4 -p` on the file (process start included); its peak in bytes, or -1.
double CompileLua(const std::string& path, int64_t& peak)
{
    static const bool haveTime = std::filesystem::exists("/usr/bin/time");
    std::string peakPath = path + ".peak";
    std::string command = haveTime ? "/usr/bin/time -f %M -o " + peakPath + " luac5.4 -p " + path
                                   : "luac5.4 -p " + path;
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = -1;
    if (haveTime)
    {
        std::ifstream in(peakPath);
        int64_t kb = 0;
        if (in >> kb) peak = kb * 1024;
    }
    return status == 0 ? seconds : -1;
}

double RunScript(CCode& code)
{
    CInstance self(0.0f, 0.0f, 100001, 0, false);
    Value out = Value_MakeUndefined();
    Code_Execute(&self, &self, &code, out);
    Value_Release(out);
    Value r = Value_MakeUndefined();
    Variable_GetGlobal(Code_Variable_FindOrAdd("result"), ARRAY_INDEX_NONE, r);
    double result = Value_AsReal(r);
    Value_Release(r);
    return result;
}

double RunLua(const std::string& path)
{
    FILE* p = popen(("lua5.4 " + path).c_str(), "r");
    double result = -1;
    if (p)
    {
        if (std::fscanf(p, "%lf", &result) != 1) result = -1;
        pclose(p);
    }
    return result;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ScriptCompile(benchmark::State& state)
{
    Setup();
    const Sources& sources = GetSources();
    const std::string& text = sources.source.script;
    std::vector<double> ours, luac, ratios;
    int64_t oursPeak = 0, luacPeak = -1;
    bool ok = true;
    double ourResult = -2;
    int32_t codeBytes = 0;
    for (auto _ : state)
    {
        {
            CCode code(text.c_str(), 0);
            int64_t peak = 0;
            bool compiled = false;
            ours.push_back(CompileScript(code, peak, compiled));
            ok = ok && compiled;
            // Later rounds reuse the heap the first one grew: the first rise is the figure.
            if (peak > oursPeak) oursPeak = peak;
            if (compiled && code.m_code) codeBytes = code.m_code->m_size;
            if (compiled && ours.size() == 1) ourResult = RunScript(code);
        }
        luac.push_back(CompileLua(sources.luaPath, luacPeak));
        ratios.push_back(luac.back() > 0 ? ours.back() / luac.back() : -1);
        state.SetIterationTime(ours.back());
    }
    double luaResult = RunLua(sources.luaPath);
    const double mb = 1024.0 * 1024.0;
    state.counters["script_mb"] = static_cast<double>(text.size()) / mb;
    state.counters["lua_mb"] = static_cast<double>(sources.source.lua.size()) / mb;
    state.counters["code_mb"] = static_cast<double>(codeBytes) / mb;
    state.counters["ours_s"] = Median(ours);
    state.counters["luac_s"] = Median(luac);
    state.counters["time_per_luac"] = Median(ratios);
    state.counters["ours_peak_mb"] = static_cast<double>(oursPeak) / mb;
    state.counters["peak_per_source"] = static_cast<double>(oursPeak) / static_cast<double>(text.size());
    state.counters["luac_peak_mb"] = luacPeak >= 0 ? static_cast<double>(luacPeak) / mb : -1;
    state.counters["results_equal"] = ok && ourResult == luaResult ? 1 : 0;
    if (!ok) state.SkipWithError(CodeErrorText ? CodeErrorText : "compile failed");
}
} // namespace

BENCHMARK(BM_ScriptCompile)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
