// A large generated program written twice, as script text and as Lua 5.4, statement for
// statement: arithmetic with mod and div, if/else, counted loops over an array, while loops,
// string constants and their lengths, built-in calls, a block using a local, and comments. The
// Lua form counts with a while loop, as the script's for does (a numeric for would also declare
// four locals each time, past Lua's 32,767 locals to a function). Every value stays a small
// non-negative integer, so both forms compute the same checksum (the sum of the variables and
// array elements), which the script leaves in global.result and Lua prints.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct GeneratedSource
{
    std::string script;
    std::string lua;
    int64_t statements = 0;
};

inline void GenerateSource(size_t scriptBytes, GeneratedSource& out)
{
    constexpr int kVariables = 100;
    constexpr int kElements = 8;
    uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&state](uint32_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % n);
    };
    std::string& script = out.script;
    std::string& lua = out.lua;
    script.clear();
    lua.clear();
    script.reserve(scriptBytes + 4096);
    lua.reserve(scriptBytes + scriptBytes / 4);
    script += "var w;\n";
    lua += "local w\na = {}\n";
    char s[512], l[512];
    for (int i = 0; i < kElements; ++i)
    {
        std::snprintf(s, sizeof s, "a[%d] = 0;\n", i);
        std::snprintf(l, sizeof l, "a[%d] = 0\n", i);
        script += s;
        lua += l;
    }
    for (int i = 0; i < kVariables; ++i)
    {
        std::snprintf(s, sizeof s, "v%d = 0;\n", i);
        std::snprintf(l, sizeof l, "v%d = 0\n", i);
        script += s;
        lua += l;
    }
    out.statements = 0;
    while (script.size() < scriptBytes)
    {
        int a = next(kVariables), b = next(kVariables), c = next(kVariables), d = next(kVariables);
        int k = 1 + next(97);
        switch (next(9))
        {
        case 0:
            std::snprintf(s, sizeof s, "v%d = (v%d * %d + v%d) mod 1000;\n", a, b, k, c);
            std::snprintf(l, sizeof l, "v%d = (v%d * %d + v%d) %% 1000\n", a, b, k, c);
            break;
        case 1:
            std::snprintf(s, sizeof s, "v%d = (v%d + v%d + %d) div 2;\n", a, b, c, k);
            std::snprintf(l, sizeof l, "v%d = (v%d + v%d + %d) // 2\n", a, b, c, k);
            break;
        case 2:
            std::snprintf(s, sizeof s, "if (v%d > v%d) { v%d = (v%d + %d) mod 1000; } else { v%d = (v%d + 3) mod 1000; }\n",
                          a, b, c, c, k, d, d);
            std::snprintf(l, sizeof l, "if v%d > v%d then v%d = (v%d + %d) %% 1000 else v%d = (v%d + 3) %% 1000 end\n",
                          a, b, c, c, k, d, d);
            break;
        case 3:
            std::snprintf(s, sizeof s, "for (i = 0; i < 4; i += 1) { a[i] = (a[i] + v%d) mod 997; }\n", a);
            std::snprintf(l, sizeof l, "i = 0 while i < 4 do a[i] = (a[i] + v%d) %% 997 i = i + 1 end\n", a);
            break;
        case 4:
            std::snprintf(s, sizeof s, "n = 0; while (n < 3) { n += 1; v%d = (v%d + n) mod 1000; }\n", a, a);
            std::snprintf(l, sizeof l, "n = 0 while n < 3 do n = n + 1 v%d = (v%d + n) %% 1000 end\n", a, a);
            break;
        case 5:
            std::snprintf(s, sizeof s, "t = \"text number %d\"; v%d = (v%d + string_length(t)) mod 1000;\n", k, a, a);
            std::snprintf(l, sizeof l, "t = \"text number %d\" v%d = (v%d + #t) %% 1000\n", k, a, a);
            break;
        case 6:
            std::snprintf(s, sizeof s, "v%d = (max(v%d, v%d) + floor(v%d / 3)) mod 1000;\n", a, b, c, d);
            std::snprintf(l, sizeof l, "v%d = (math.max(v%d, v%d) + math.floor(v%d / 3)) %% 1000\n", a, b, c, d);
            break;
        case 7:
            std::snprintf(s, sizeof s, "{ w = v%d * 2 + %d; v%d = w mod 1000; }\n", a, k, b);
            std::snprintf(l, sizeof l, "do w = v%d * 2 + %d v%d = w %% 1000 end\n", a, k, b);
            break;
        default:
            std::snprintf(s, sizeof s, "// step %lld\n", static_cast<long long>(out.statements));
            std::snprintf(l, sizeof l, "-- step %lld\n", static_cast<long long>(out.statements));
            break;
        }
        script += s;
        lua += l;
        ++out.statements;
    }
    script += "global.result = 0";
    lua += "print(0";
    for (int i = 0; i < kVariables + kElements; ++i)
    {
        if (i < kVariables) std::snprintf(s, sizeof s, " + v%d", i);
        else std::snprintf(s, sizeof s, " + a[%d]", i - kVariables);
        script += s;
        lua += s;
    }
    script += ";\n";
    lua += ")\n";
}
