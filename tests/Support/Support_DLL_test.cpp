// Native library calls against the test library: its exports (read with nm -D), every argument
// pattern with both result kinds, texts that are static, null or not given, the callbacks handed
// to RegisterCallbacks and the event they post, the decorated name found through the lookup seam,
// where libraries may come from, the definition limits, freeing and "-ext".
#include "Support/DllTestKit.h"

#include "Linux/Platform_Library.h"
#include "Networking/Networking_Async.h"
#include "Runner/Runner_CommandLine.h"
#include "Support/DS_Map.h"
#include "Function/Function_DS.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using DllCalls = DllTest;

// The value holds the text until the test hands it to Value_Release, directly or through
// ReleaseAll.
Value Text(const char* s)
{
    Value v{};
    Value_SetString(v, s);
    return v;
}

void ReleaseAll(std::vector<Value>& values)
{
    for (Value& v : values)
        Value_Release(v);
}

// An export pattern: its name stem and the kinds of its arguments ('r' real, 's' text).
struct Pattern
{
    // With no arguments the stem is empty, which gives the names vt__r and vt__t.
    std::string stem; // vt_<stem>_r and vt_<stem>_t
    std::string kinds;
};

// The patterns the runner calls: 0 to 4 mixed arguments, then 5 to 16 reals.
std::vector<Pattern> Patterns()
{
    // Yields 43 patterns: 1 + 2 + 4 + 8 + 16 mixed ones and 12 of reals alone. The stems have to
    // match the names that DEFINE creates in DllTestLibrary.c.
    std::vector<Pattern> out;
    for (int n = 0; n <= 4; ++n)
        for (int bits = 0; bits < (1 << n); ++bits)
        {
            // Bit i chooses the kind of argument i, so two arguments come out as rr, sr, rs and
            // ss. For n = 0 the loop still runs once and adds the empty pattern.
            std::string p;
            for (int i = 0; i < n; ++i)
                p += (bits >> i & 1) ? 's' : 'r';
            out.push_back({p, p});
        }
    // From five arguments on, the stem is a count and no longer spells the kinds: "r5" goes with
    // "rrrrr".
    for (int n = 5; n <= 16; ++n)
        out.push_back({"r" + std::to_string(n), std::string(size_t(n), 'r')});
    return out;
}
} // namespace

TEST_F(DllCalls, TheTestLibraryExportsEveryPattern)
{
    // popen starts a shell, so it succeeds even where nm isn't installed. That case shows only in
    // the exit status, which is known once the output has been read to its end and the pipe
    // closed.
    FILE* pipe = popen(
        ("nm -D --defined-only '" + std::string(VANTOR_DLL_TEST_LIBRARY) + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        symbols.append(buf, n);
    if (pclose(pipe) != 0 || symbols.empty()) GTEST_SKIP() << "no nm";
    // The " T " before and the newline after the name make it match a whole defined code symbol,
    // not part of a longer one.
    for (const Pattern& p : Patterns())
        for (const char* suffix : {"_r", "_t"})
            EXPECT_NE(symbols.find(" T vt_" + p.stem + suffix + "\n"), std::string::npos) << p.stem << suffix;
    // Bytes is static in the library, so it has no place among the dynamic symbols.
    EXPECT_EQ(symbols.find(" T Bytes"), std::string::npos) << "helpers stay hidden";
}

TEST_F(DllCalls, EveryPatternPassesItsArgumentsInOrder)
{
    for (const Pattern& p : Patterns())
    {
        const int32_t count = int32_t(p.kinds.size());
        // Each position gets its own value: reals run -3, -1.75, -0.5, and texts run "a", "bb",
        // "ccc". For the pattern rs the checksum is 1 * -3 + 2 * (98 + 98) = 389. The reals are
        // multiples of 0.25, so the sums are exact and can be compared with ==.
        std::vector<Value> args;
        bool texts[DLL_MAX_ARGS] = {};
        for (int32_t i = 0; i < count; ++i)
        {
            texts[i] = p.kinds[size_t(i)] == 's';
            args.push_back(texts[i] ? Text(std::string(size_t(i) + 1, char('a' + i)).c_str())
                                    : Value_MakeReal(double(i) * 1.25 - 3));
        }
        // The text form is defined as DLL_STDCALL and the real form as DLL_CDECL, so both
        // conventions run through every pattern and have to pass the arguments alike.
        for (bool textResult : {false, true})
        {
            const std::string name = "vt_" + p.stem + (textResult ? "_t" : "_r");
            const int32_t id = DLL_Define("vt.so", name.c_str(), textResult ? DLL_STDCALL : DLL_CDECL, count,
                                          texts, textResult);
            ASSERT_GE(id, 0) << name;
            // Zero means that the name was found just as it was given.
            EXPECT_EQ(DllTable_Get(id)->decorated, 0);
            Value result{};
            DLL_Call(id, count, args.data(), result);
            if (textResult)
            {
                // Seventeen significant digits identify a double uniquely, so equal texts mean
                // equal checksums. Printed has to keep the same format as the library's Text.
                ASSERT_EQ(result.Kind(), VALUE_STRING) << name;
                EXPECT_EQ(std::string(result.str), Printed(Checksum(args))) << name;
            }
            else
            {
                ASSERT_EQ(result.Kind(), VALUE_REAL) << name;
                EXPECT_EQ(result.real, Checksum(args)) << name;
            }
            Value_Release(result);
        }
        ReleaseAll(args);
    }
    // 86 definitions, one library: every record shares the module.
    for (int32_t i = 1; i < DllTable_Count(); ++i)
        EXPECT_EQ(DllTable_Get(i)->module, DllTable_Get(0)->module);
}

TEST_F(DllCalls, TextsStaticNullAndMissing)
{
    // Only argument 0 is flagged as a text in oneText; the remaining flags are false.
    bool none[DLL_MAX_ARGS] = {}, oneText[DLL_MAX_ARGS] = {true};
    const int32_t fixed = DLL_Define("vt.so", "vt_static_text", DLL_CDECL, 0, none, true);
    const int32_t null = DLL_Define("vt.so", "vt_null_text", DLL_CDECL, 0, none, true);
    const int32_t bytes = DLL_Define("vt.so", "vt_s_r", DLL_CDECL, 1, oneText, false);
    Value result{};
    DLL_Call(fixed, 0, nullptr, result);
    EXPECT_STREQ(result.str, "a static text");
    Value_Release(result);
    DLL_Call(null, 0, nullptr, result);
    // A null pointer from the library still gives a string value, with an empty text in it.
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(result.str, "");
    Value_Release(result);
    Value real = Value_MakeReal(65);
    DLL_Call(bytes, 1, &real, result);
    EXPECT_EQ(result.real, 0) << "a real where a text is defined passes the empty text";
}

TEST_F(DllCalls, RegisterCallbacksHandsOverTheServicesThatPostEvents)
{
    // Empties the request list, so that the head examined below is the record this test posts.
    Async_Clear();
    bool none[DLL_MAX_ARGS] = {};
    const int32_t registered = DLL_Define("vt.so", "vt_registered", DLL_CDECL, 0, none, false);
    Value result{};
    DLL_Call(registered, 0, nullptr, result);
    // The counter lives inside the library and may already be above zero, so the test compares
    // with its earlier value and not with 1.
    const double before = result.real;
    // Defined with no arguments although the export takes four pointers: the definition itself
    // makes the call and supplies the services, and the test never calls this id.
    ASSERT_GE(DLL_Define("vt.so", "vt_RegisterCallbacks", DLL_CDECL, 0, none, false), 0);
    DLL_Call(registered, 0, nullptr, result);
    EXPECT_EQ(result.real, before + 1) << "called once, at its definition";

    // Needs the registration above, because vt_post answers -1 while it has no post service.
    const int32_t post = DLL_Define("vt.so", "vt_post", DLL_CDECL, 2, none, false);
    Value args[2] = {Value_MakeReal(5), Value_MakeReal(70)};
    DLL_Call(post, 2, args, result);
    const int32_t map = int32_t(result.real);
    CDS_Map* m = DsMap_GetById(map);
    ASSERT_NE(m, nullptr);
    // "event" and "value" come from the create call, "extra" and "note" from the two add calls
    // after it.
    EXPECT_EQ(m->Size(), 4);
    Value key = Text("note");
    ASSERT_NE(m->Find(key), nullptr);
    EXPECT_STREQ(m->Find(key)->value.str, "added");
    Value_Release(key);
    HTTP_REQ_CONTEXT* record = Async_ListHead();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->status, ASYNC_STATUS_FINISHED);
    const auto* payload = static_cast<const AsyncEventPayload*>(record->userData);
    EXPECT_EQ(payload->mapId, map);
    EXPECT_EQ(payload->subtype, 70);
    // Delivery destroys the map, so m and payload must not be used past this line.
    Async_ProcessRequests();
    EXPECT_EQ(DsMap_GetById(map), nullptr) << "delivered and destroyed";
    EXPECT_EQ(Async_ListHead(), nullptr);
}

namespace
{
// Stands in for a library that exports only the decorated name of vt_rs_r.
void* DecoratedOnly(void* module, const char* name)
{
    // 12 is 8 bytes for the real plus 4 for the text. The plain name gets null below, which forces
    // the search on to the decorated one.
    if (std::strcmp(name, "_vt_rs_r@12") == 0) return Library_Symbol(module, "vt_rs_r");
    return std::strcmp(name, "vt_rs_r") == 0 ? nullptr : Library_Symbol(module, name);
}
} // namespace

TEST_F(DllCalls, TheDecoratedNameCountsEightBytesPerRealAndFourPerText)
{
    // The lookup is shared state; the fixture's TearDown puts the default back for the tests that
    // follow.
    DLL_SetSymbolLookup(DecoratedOnly);
    bool texts[DLL_MAX_ARGS] = {false, true};
    const int32_t id = DLL_Define("vt.so", "vt_rs_r", DLL_CDECL, 2, texts, false);
    ASSERT_GE(id, 0);
    EXPECT_EQ(DllTable_Get(id)->decorated, 1);
    Value args[2] = {Value_MakeReal(2), Text("A")};
    Value result{};
    DLL_Call(id, 2, args, result);
    // 1 * 2 for the real plus 2 * 65 for the single byte of "A", 132 in all.
    EXPECT_EQ(result.real, 2 + 2 * 65);
    Value_Release(args[1]);
    bool none[DLL_MAX_ARGS] = {};
    // Names other than vt_rs_r go straight to the library, which has no such export, so the
    // definition fails.
    EXPECT_EQ(DLL_Define("vt.so", "vt_missing", DLL_CDECL, 0, none, false), -1);
}

TEST_F(DllCalls, LibrariesComeFromTheProgramAreaOrTheSystemOnly)
{
    bool none[DLL_MAX_ARGS] = {};
    // A complete copy of the library, so its refusal below comes from where it lies and not from
    // what it holds.
    WriteText(save + "/vtsave.so", ReadText(VANTOR_DLL_TEST_LIBRARY));
    // The folder sub is never created, so "./sub/../vt.so" can load only if the dots are resolved
    // as text before the file is opened.
    struct Case
    {
        const char* library;
        bool defined;
    } cases[] = {
        {"vt.so", true},
        {"./sub/../vt.so", true},
        {"vtsave.so", false}, // only in the save area: never loaded from there
        {"..", false},
        {"", false},
        {VANTOR_DLL_TEST_LIBRARY, false}, // outside the program area
        {"/tmp/../etc/vt.so", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DLL_Define(c.library, "vt__r", DLL_CDECL, 0, none, false) >= 0, c.defined) << c.library;
    // SetUp emptied the table, so record 0 belongs to the first case; it keeps the full path, not
    // the name as given.
    EXPECT_EQ(DllTable_Get(0)->path, prog + "/vt.so");

    const int32_t cbrt = DLL_Define("libm.so.6", "cbrt", DLL_CDECL, 1, none, false);
    ASSERT_GE(cbrt, 0) << "a bare name goes to the system's search";
    Value x = Value_MakeReal(27), result{};
    DLL_Call(cbrt, 1, &x, result);
    // Compared within a few units in the last place, as cbrt need not be exact.
    EXPECT_DOUBLE_EQ(result.real, 3);
}

TEST_F(DllCalls, DefinitionLimitsFreeingAndStubbedCalls)
{
    bool none[DLL_MAX_ARGS] = {}, texts[DLL_MAX_ARGS] = {true, true, true, true, true};
    // The export exists, so it is the count of 17 that is refused; 16 is the largest pattern.
    EXPECT_EQ(DLL_Define("vt.so", "vt_r16_r", DLL_CDECL, 17, none, false), -1);
    // Here too the export exists: five arguments are accepted only when all of them are reals, and
    // these are flagged as texts.
    EXPECT_EQ(DLL_Define("vt.so", "vt_r5_r", DLL_CDECL, 5, texts, false), -1);
    // The flag array has five entries set, but with a count of 4 the last one plays no part.
    const int32_t fourTexts = DLL_Define("vt.so", "vt_ssss_t", DLL_CDECL, 4, texts, true);
    const int32_t two = DLL_Define("vt.so", "vt_rr_r", DLL_CDECL, 2, none, false);
    ASSERT_TRUE(fourTexts >= 0 && two >= 0);
    EXPECT_EQ(DllTable_Get(fourTexts)->module, DllTable_Get(two)->module) << "loaded once";

    Value args[2] = {Value_MakeReal(1), Value_MakeReal(2)}, result{};
    DLL_Call(two, 1, args, result);
    EXPECT_EQ(result.real, 0) << "a wrong argument count calls nothing";
    // An id beyond the table calls nothing and answers 0.
    DLL_Call(99, 2, args, result);
    EXPECT_EQ(result.real, 0);
    DLL_Call(two, 2, args, result);
    // 1 * 1 + 2 * 2. The 5 stays in result, so the 0 expected after the next call shows that a
    // skipped call overwrites it.
    EXPECT_EQ(result.real, 5);

    CommandLine_Parse("-ext");
    DLL_Call(two, 2, args, result);
    EXPECT_EQ(result.real, 0) << "-ext";
    // Clears the option again, otherwise the calls below would stay stubbed, as would those of
    // later tests.
    CommandLine_Parse(nullptr);

    // Freeing goes by library and reaches all records that share the module. The records
    // themselves stay, so the old ids can still be looked up but call nothing.
    DLL_Free("vt.so");
    EXPECT_EQ(DllTable_Get(two)->module, nullptr);
    EXPECT_EQ(DllTable_Get(fourTexts)->module, nullptr);
    DLL_Call(two, 2, args, result);
    EXPECT_EQ(result.real, 0) << "freed";
    const int32_t again = DLL_Define("vt.so", "vt_rr_r", DLL_CDECL, 2, none, false);
    DLL_Call(again, 2, args, result);
    EXPECT_EQ(result.real, 5) << "a new definition loads the library again";
}
