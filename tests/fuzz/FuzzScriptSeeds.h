// Seed programs for the script targets: arrays shared at several places and nested deep, texts
// large and at the length bound, so that the fuzzer starts from the shapes whose walks must stay
// bounded. fuzz_script_compile writes them as texts, fuzz_bytecode as their byte code.
#pragma once
#include <cstdio>
#include <string>

inline const char* const kFuzzScriptSeeds[] = {
    // A tree holding each level twice: 2^n places, n + 1 arrays.
    "a = 0; a[0] = 1; repeat (12) { b = 0; b[0] = a; b[1] = a; a = b; } s = string(a); n = string_length(s);",
    "a = 0; a[0] = 1; repeat (40) { b = 0; b[0] = a; b[1] = a; a = b; } s = string(a);",
    "a = 0; a[0] = 1; repeat (20) { b = 0; b[0,0] = a; b[1,1] = a; b[0,1] = b[0,0]; a = b; } s = string(a); a = 0;",
    // A chain nested deep.
    "a = 0; a[0] = 1; repeat (5000) { b = 0; b[0] = a; a = b; } s = string(a); a = 0;",
    // Arrays that hold themselves, directly and through another, in the instance and a global: the
    // targets cut such cycles after a run (FuzzCycles.h), else each would stop the run as a leak.
    "v = 0; v[0] = 1; v[1] = v; b = 0; b[0] = 0; w = 0; w[0,0] = b; b[0] = w; global.g = w; s = string(v);",
    "global.g = 0; global.g[0] = 2; repeat (16) { b = 0; b[0] = global.g; b[1] = global.g; global.g = b; }",
    // Texts: large, at the bound and one past it, changed in one pass.
    "t = string_repeat(\"ab\", 500000); u = string_upper(t); v = string_lower(u); n = string_length(v + t);",
    "t = string_repeat(\"a\", 268435457); n = string_length(t);",
    "t = string_repeat(\"ab\", 1000); repeat (10) t = t + t; n = string_length(t);",
    "t = string_repeat(\"ab\", 100000); s = string_letters(t) + string_digits(t) + string_lettersdigits(t);",
    "t = string_repeat(\"ab\", 100000); s = string_replace_all(t, \"a\", t);",
};

// Writes text as the file <dir>/<name>.
inline void FuzzSeeds_Write(const std::string& dir, const std::string& name, const void* bytes, size_t size)
{
    if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb"))
    {
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}
