// Hash and encoding built-ins: digests checked against Python's hashlib and base64 (values kept
// as data), the UTF-16 forms, the file digests with their areas, and the silent wrong-call rule.
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Platform.h"
#include "Support/Support_File.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class PlatformHashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entries left by an earlier test are freed first, so the registrar starts with an empty
        // table. Error state is reset before capturing, so that an old report is not taken for a
        // new one.
        Code_Function_Free();
        PlatformBuiltins_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
    }
    void TearDown() override
    {
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
    }

    // Calls a built-in by name the way compiled code does; answers the String result's text.
    static std::string Call(const char* name, std::vector<Value> args)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // The built-in receives an array of pointers into args, so the vector must not grow once
        // they are collected.
        std::vector<Value*> pointers;
        for (Value& v : args) pointers.push_back(&v);
        Value result = Value_MakeUndefined();
        Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(args.size()), id, pointers.data());
        // The arguments are released here, so a caller hands its values over and must not release
        // them itself.
        for (Value& v : args) Value_Release(v);
        // A wrong call must answer a string as well, so an undefined result fails here even when
        // the test expects an empty text.
        EXPECT_EQ(result.Kind(), VALUE_STRING) << name;
        // The text is copied out before the result is released, since str may not outlive it; a
        // null str counts as empty.
        std::string text = result.Kind() == VALUE_STRING && result.str ? result.str : "";
        Value_Release(result);
        return text;
    }
    static Value Text(const char* s)
    {
        Value v;
        Value_SetString(v, s);
        return v;
    }
    static std::string Call1(const char* name, const char* text)
    {
        return Call(name, {Text(text)});
    }
};
} // namespace

TEST_F(PlatformHashTest, StringDigests)
{
    struct Case
    {
        const char* text;
        const char* md5Utf16;
        const char* sha1Utf16;
        const char* md5Utf8;
        const char* sha1Utf8;
    };
    // The unicode forms hash two bytes per UTF-16 unit, so "abc" is six bytes there and three in
    // the UTF-8 forms. The empty text gives the same digest in both, which shows that no
    // terminator is hashed. The third text is six bytes long either way, yet its digests differ
    // because the bytes do. In the last row the "b" is a literal of its own, as it would otherwise
    // be read as another hex digit of \x80.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "ce1473cf80c6b3fda8e3dfc006adc315", "9f04f41a848514162050e3d68c1a7abb441dc2b5",
         "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"h\xC3\xA9\xE2\x82\xAC", "95884ed203ef05fe17906fbf5599c9fd", "a512822e4099c2c07b70c98ea0e374b38362faa8",
         "26936be6644ba2363a464ee2258ad9a7", "6cb684f88823dc368a01cc36f4b3dafe4f15d75e"},
        // A four-byte character becomes its surrogate pair in the UTF-16 forms.
        {"a\xF0\x9F\x98\x80" "b", "0f5dc1ccbc31a508aa71acaf1f9aaf6a", "515c8d90196082b3c602257b806b6d28f1a8a2df",
         "186ca4f1a2d2ac0d5381177c6719713b", "d8f2abf43e7fb847e1ea01b8422ea7e47baf2dbe"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Call1("md5_string_unicode", c.text), c.md5Utf16) << c.text;
        EXPECT_EQ(Call1("sha1_string_unicode", c.text), c.sha1Utf16) << c.text;
        EXPECT_EQ(Call1("md5_string_utf8", c.text), c.md5Utf8) << c.text;
        EXPECT_EQ(Call1("sha1_string_utf8", c.text), c.sha1Utf8) << c.text;
    }
}

TEST_F(PlatformHashTest, Base64)
{
    struct Case
    {
        const char* name;
        const char* in;
        const char* out;
    };
    // One byte encodes to two characters and two padding signs, while six bytes fill eight
    // characters and need none. Decoding does not insist on padding: "YQ" gives "a" just as "YQ=="
    // would.
    const Case cases[] = {
        {"base64_encode", "a", "YQ=="},
        {"base64_encode", "", ""},
        {"base64_encode", "h\xC3\xA9\xE2\x82\xAC", "aMOp4oKs"},
        {"base64_decode", "aMOp4oKs", "h\xC3\xA9\xE2\x82\xAC"},
        {"base64_decode", "YWIAY2Q=", "ab"},   // the text ends at the decoded zero byte
        {"base64_decode", "YWJj!ZGVm", "abc"}, // stops at a character outside the alphabet
        {"base64_decode", "YQ", "a"},
        {"base64_decode", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Call1(c.name, c.in), c.out) << c.name << " " << c.in;
}

TEST_F(PlatformHashTest, WrongCallsAnswerEmptySilently)
{
    const char* names[] = {"base64_encode", "base64_decode", "md5_string_unicode", "md5_string_utf8",
                           "md5_file",      "sha1_string_unicode", "sha1_string_utf8", "sha1_file"};
    // Tries a number, no argument, one argument too many and a string value without text. All of
    // them must answer the empty string.
    for (const char* name : names)
    {
        EXPECT_EQ(Call(name, {Value_MakeReal(5)}), "") << name;
        EXPECT_EQ(Call(name, {}), "") << name;
        EXPECT_EQ(Call(name, {Text("abc"), Text("abc")}), "") << name;
        Value absent;
        Value_TakeString(absent, nullptr);
        EXPECT_EQ(Call(name, {absent}), "") << name;
    }
    // Checked once after the loop: none of the calls may have set the error flag or left a report,
    // unlike the stub built-ins that report a wrong count.
    EXPECT_FALSE(ErrorOccurred);
    EXPECT_STREQ(Error_LastReportForTest(), "");
}

TEST_F(PlatformHashTest, FileDigestsPreferTheSaveArea)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("vantor_hash_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "program");
    fs::create_directories(root / "save");
    auto write = [](const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    // 10200 bytes: several 2048-byte pieces and a shorter last one.
    std::string big;
    // 40 rounds of the byte values 1 to 255 make 10200 bytes, which is four pieces of 2048 and a
    // last one of 2008. Values above 127 are included, so a digest that treated bytes as text
    // would differ.
    for (int k = 0; k < 40; ++k)
        for (int b = 1; b < 256; ++b) big.push_back(static_cast<char>(b));
    write(root / "program" / "big.bin", big);
    write(root / "program" / "both.txt", "program copy");
    // The two areas hold different contents under one name, so the digest tells which file was
    // read.
    write(root / "save" / "both.txt", "abc");
    FileArea_SetProgramArea((root / "program").c_str());
    FileArea_SetSaveArea((root / "save").c_str());

    // big.bin is only in the program area, so this also covers the fall back from the save area.
    EXPECT_EQ(Call1("md5_file", "big.bin"), "ce60f600ab57fe4e0960a015557ecda4");
    EXPECT_EQ(Call1("sha1_file", "big.bin"), "a4e466d5e1976f58e156cd0d874576fcfe594814");
    // The digests of "abc", the same as in the UTF-8 columns of StringDigests: the save copy was
    // read, and its bytes were hashed without conversion.
    EXPECT_EQ(Call1("md5_file", "both.txt"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Call1("sha1_file", "both.txt"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Call1("md5_file", "missing.txt"), "");

    // The areas are global and would otherwise still name the directories removed on the next
    // line.
    FileArea_SetProgramArea(nullptr);
    FileArea_SetSaveArea(nullptr);
    fs::remove_all(root);
}
