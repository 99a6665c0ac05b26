// String and conversion built-ins: tables of calls (normal texts, the edge positions, non-ASCII
// characters, wrong kinds and counts) with the reports they must make; number text in the C
// locale under a decimal-comma process locale; case mapping under LC_ALL=C.UTF-8.
#include "Base/Base_UTF8.h"
#include "Function/MathTestSupport.h"
#include "Linux/Platform_Locale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <unistd.h>
#include <variant>

namespace
{
using Expected = std::variant<double, std::string>;

// One table row: a call, its result and its report. Which alternative `expected` holds decides
// whether the result is read as a number or as text.
struct TextCase
{
    const char* name;
    // RunTable moves these into the call, so a row can be run only once.
    std::vector<Value> args;
    Expected expected;
    const char* error; // a message the call must report; null: none
};

// Runs tables of calls and makes the argument kinds that the R and S helpers do not cover.
class MathText : public MathBuiltinTest
{
protected:
    void RunTable(std::vector<TextCase>& cases)
    {
        for (TextCase& c : cases)
        {
            // The row's index comes from its address within the vector, so the fourth row of a
            // table starting with "real" is labelled "real#3" and repeated names stay apart.
            std::string label = c.name + std::string("#") + std::to_string(&c - cases.data());
            if (const std::string* text = std::get_if<std::string>(&c.expected))
                EXPECT_EQ(CallText(c.name, std::move(c.args)), *text) << label;
            else
                EXPECT_EQ(CallReal(c.name, std::move(c.args)), std::get<double>(c.expected)) << label;
            // Taken after every row, so that a report cannot be charged to the next one; a row
            // with a null error fails if anything was reported.
            std::string report = TakeError();
            EXPECT_TRUE(Reported(report, c.error)) << label << " reported: " << report;
        }
    }
    // A Value given a null string pointer, as opposed to empty text. Some built-ins tell the two
    // apart, as the string_insert rows show.
    static Value Absent()
    {
        Value v;
        Value_TakeString(v, nullptr);
        return v;
    }
    static Value Int32(int32_t i)
    {
        Value v;
        Value_SetInt32(v, i);
        return v;
    }
    static Value I64(int64_t i)
    {
        Value v;
        Value_SetInt64(v, i);
        return v;
    }
};

// Selects a process locale whose decimal separator is a comma, building one into a temporary
// folder with localedef when none is installed. False when neither works.
bool SelectCommaLocale()
{
    // The same locale may be installed under either spelling of UTF-8, so both are tried.
    const char* installed[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"};
    // A failed setlocale changes nothing, so trying the names in turn is harmless; the first
    // success stays selected for the whole process.
    for (const char* name : installed)
        if (std::setlocale(LC_ALL, name)) return true;
    // The process ID keeps test programs running at the same time out of each other's folder.
    std::string folder = (std::filesystem::temp_directory_path() / ("vantor_locale_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // setlocale looks in LOCPATH for compiled locales, so it must be set before the call below.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}
} // namespace

TEST_F(MathText, Conversions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<TextCase> cases;
    // Leaving out the last argument means that the call must report nothing.
    auto add = [&](const char* name, std::vector<Value> args, Expected expected, const char* error = nullptr) {
        cases.push_back({name, std::move(args), std::move(expected), error});
    };
    // Leading blanks are skipped and reading stops at the first character that cannot continue the
    // number: "12.5" is used, "kg" ignored.
    add("real", {S(" 12.5kg")}, 12.5);
    add("real", {S("abc")}, 0.0);
    add("real", {S("  -7.5e1 ")}, -75.0);
    // The literal is in two parts because a hex escape takes every hex digit after it: joined, the
    // 5 would become part of \xA9.
    add("real", {S("\xC3\xA9" "5")}, 5.0); // the non-ASCII character goes first
    add("real", {S("")}, 0.0);
    add("real", {S(".5")}, 0.5);
    add("real", {S("1e")}, 1.0);      // an exponent without digits is not part of the number
    add("real", {S("0x10")}, 0.0);    // decimal only: no hexadecimal,
    add("real", {S("inf")}, 0.0);     // no infinity,
    add("real", {S("nan")}, 0.0);     // no NaN
    add("real", {R(3.25)}, 3.25);
    add("real", {Int32(-4)}, -4.0);
    add("real", {Absent()}, 0.0);
    // A real with a fraction gets exactly two decimals, a whole one gets none: 0.3 gives "0.30"
    // but 3 gives "3".
    add("string", {R(1.0 / 3)}, std::string("0.33"));
    add("string", {R(1e15)}, std::string("1000000000000000"));
    add("string", {R(0.3)}, std::string("0.30"));
    add("string", {R(2.5)}, std::string("2.50"));
    add("string", {R(-0.5)}, std::string("-0.50"));
    add("string", {R(3)}, std::string("3"));
    add("string", {R(nan)}, std::string("NaN"));
    add("string", {Value_MakeUndefined()}, std::string("undefined"));
    add("string", {S("text")}, std::string("text"));
    add("string", {Int32(7)}, std::string("7"));
    // The smallest integer of each width has no positive counterpart in its own type, so digits
    // cannot be made by simply negating it.
    add("string", {Int32(INT32_MIN)}, std::string("-2147483648"));
    add("string", {I64(INT64_MIN)}, std::string("-9223372036854775808"));
    // Negative zero equals the whole number 0 and loses its sign, while -1e-300 further down has a
    // fraction, is rounded to two decimals and keeps it.
    add("string", {R(-0.0)}, std::string("0"));
    add("string", {R(-42)}, std::string("-42"));
    // -2^63 still fits int64 and prints as a whole number; +2^63 is one more than the maximum and
    // gets decimals.
    add("string", {R(-9223372036854775808.0)}, std::string("-9223372036854775808"));
    add("string", {R(9223372036854775808.0)}, std::string("9223372036854775808.00")); // past int64
    add("string", {R(std::numeric_limits<double>::infinity())}, std::string("inf"));
    add("string", {R(-std::numeric_limits<double>::infinity())}, std::string("-inf"));
    add("string", {R(-1e-300)}, std::string("-0.00"));
    add("string", {Absent()}, std::string(""));
    // The field is as wide as the last two arguments together: 3 + 2 = 5 characters, so the four
    // of "3.14" get one blank.
    add("string_format", {R(3.14159), R(3), R(2)}, std::string(" 3.14"));
    add("string_format", {R(2.5), R(0), R(3)}, std::string("2.500"));
    add("string_format", {R(-1), R(4), R(0)}, std::string("  -1"));
    add("string_format", {S("as is"), R(9), R(9)}, std::string("as is"));
    // The full text would be 299 blanks and then the digit, so the cut loses the digit itself.
    add("string_format", {R(1), R(300), R(0)}, std::string(255, ' ')); // cut at 255 characters
    add("string_format", {R(1), R(-4), R(0)}, std::string("1   "));    // a negative width pads right
    // The wrong kind is reported, yet the number is still formatted, as if the width were 0.
    add("string_format", {R(1), S("4"), R(0)}, std::string("1"),
        "string_format argument 2 incorrect type expecting a Number");
    add("chr", {R(65)}, std::string("A"));
    add("chr", {R(233)}, std::string("\xC3\xA9"));
    add("chr", {R(8364.9)}, std::string("\xE2\x82\xAC")); // truncated
    add("chr", {R(0)}, std::string(""));
    // In two's complement -1 has all bits set, so the mask leaves 127.
    add("chr", {R(-1)}, std::string("\x7F"));             // x AND 0x7F below 128
    // One raw byte, where chr(233) gives the two-byte UTF-8 form.
    add("ansi_char", {R(233)}, std::string("\xE9"));
    add("ansi_char", {R(321)}, std::string("A"));          // the low 8 bits
    add("ansi_char", {R(0)}, std::string(""));
    add("ord", {S("\xC3\xA9")}, 233.0);
    add("ord", {S("")}, 0.0);
    add("ord", {R(65)}, 0.0);
    RunTable(cases);

    // The text of arrays (through Value_ToString).
    Value array;
    array.i64 = 0;
    array.kind = VALUE_ARRAY;
    array.arr = ValueArray_Create(&array);
    EXPECT_EQ(CallText("string", {array}), "{  }");
    // A new array is needed because the call above took over the reference it was passed.
    array.arr = ValueArray_Create(&array);
    array.kind = VALUE_ARRAY;
    ValueArray_StoreItem(array, R(1), 0);
    ValueArray_StoreItem(array, R(2), 1);
    EXPECT_EQ(CallText("string", {array}), "{ { 1,2 },  }");
}

// Whole numbers are printed by the runner's own digit loop: every one must read as printf's
// "%lld" did, and the fractional reals beside them as "%.2f".
TEST_F(MathText, StringOfNumbersAgreesWithPrintf)
{
    // Values at the edge of precision and range: 2^53 + 1, which a double can only hold as 2^53,
    // then 2^62, and the largest double below 2^63.
    std::vector<double> reals = {9007199254740993.0, 4611686018427387904.0, 9223372036854774784.0};
    // Powers of ten up to 1e19 with their neighbours, such as 99, 100 and 101, cross each change
    // in the number of digits; the top ones pass the int64 range and take the "%.2f" branch.
    for (double p = 1; p < 1e20; p *= 10)
        for (double d : {p - 1, p, p + 1, p + 0.25, p * 7})
            reals.insert(reals.end(), {d, -d});
    for (double d : reals)
    {
        char expected[400];
        // The range is tested before the cast because converting a double outside int64 is
        // undefined. The upper bound is strict: 2^63 itself does not fit.
        const bool whole = d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
                           static_cast<double>(static_cast<int64_t>(d)) == d;
        if (whole) std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(d));
        else std::snprintf(expected, sizeof expected, "%.2f", d);
        EXPECT_EQ(CallText("string", {R(d)}), expected) << d;
    }
    for (int64_t n : {INT64_MAX, INT64_MIN + 1, int64_t(-10), int64_t(0)})
        EXPECT_EQ(CallText("string", {I64(n)}), std::to_string(n));
}

TEST_F(MathText, NumbersUseTheCLocaleWhateverTheProcessLocale)
{
    if (!SelectCommaLocale()) GTEST_SKIP() << "no decimal-comma locale available";
    // Proves that printf really writes a comma in this process; otherwise the checks below could
    // pass without testing anything.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the process locale is not a decimal-comma one";
    EXPECT_EQ(CallText("string", {R(2.5)}), "2.50");
    EXPECT_EQ(CallText("string_format", {R(3.14159), R(3), R(2)}), " 3.14");
    EXPECT_EQ(CallReal("real", {S("12.75")}), 12.75);
    // The comma ends the number even though the process locale would accept it as the separator.
    EXPECT_EQ(CallReal("real", {S("12,75")}), 12);
    // The locale belongs to the whole process, so later tests need it put back.
    std::setlocale(LC_ALL, "C");
}

TEST_F(MathText, StringsByCharacter)
{
    std::vector<TextCase> cases;
    auto add = [&](const char* name, std::vector<Value> args, Expected expected, const char* error = nullptr) {
        cases.push_back({name, std::move(args), std::move(expected), error});
    };
    const char* e = "\xC3\xA9";        // é, two bytes
    const char* euro = "\xE2\x82\xAC"; // €, three bytes
    // The characters take 1, 2, 3 and 1 bytes, so "b" is character 4 but byte 7: a built-in
    // counting the wrong unit shows up at once.
    std::string mixed = std::string("a") + e + euro + "b"; // 4 characters, 7 bytes

    add("string_length", {S(mixed.c_str())}, 4.0);
    add("string_length", {S(e)}, 1.0);
    add("string_length", {Absent()}, 0.0);
    add("string_length", {R(123)}, 0.0);
    add("string_byte_length", {S(e)}, 2.0);
    add("string_byte_length", {S(mixed.c_str())}, 7.0);

    add("string_pos", {S("b"), S(mixed.c_str())}, 4.0);
    add("string_pos", {S(euro), S(mixed.c_str())}, 3.0);
    add("string_pos", {S(""), S("abc")}, 0.0);
    add("string_pos", {S("abc"), S("")}, 0.0);
    add("string_pos", {S("cd"), S("abc")}, 0.0);

    add("string_copy", {S("hello"), R(0), R(2)}, std::string("he")); // position 0 counts as 1
    add("string_copy", {S("hello"), R(2), R(3)}, std::string("ell"));
    add("string_copy", {S("hello"), R(4), R(99)}, std::string("lo"));
    // Five characters make 6 the position right after the text, which stays silent; position 8 is
    // reported.
    add("string_copy", {S("hello"), R(6), R(2)}, std::string(""));  // just past the end: no error
    add("string_copy", {S("hello"), R(8), R(2)}, std::string(""), "string_copy(hello, 8, 2): Index is out of bounds");
    add("string_copy", {S("hello"), R(2.5), R(1.5)}, std::string("el")); // halves to even: from 2, count 2
    add("string_copy", {S(mixed.c_str()), R(2), R(2)}, std::string(e) + euro);
    add("string_copy", {S("hello"), S("1"), R(2)}, std::string(""));
    add("string_copy", {S("hello"), R(1)}, std::string(""));

    add("string_char_at", {S(mixed.c_str()), R(3)}, std::string(euro));
    add("string_char_at", {S("abc"), R(4)}, std::string(""));
    // Positions below 1 read the first character, while positions past the end give empty text.
    add("string_char_at", {S("abc"), R(-5)}, std::string("a"));
    add("string_char_at", {R(1), R(1)}, std::string(""));
    add("string_ord_at", {S(mixed.c_str()), R(2)}, 233.0);
    // -1 marks a missing character or argument here, unlike ord, which answers 0.
    add("string_ord_at", {S("abc"), R(4)}, -1.0);
    add("string_ord_at", {S("abc")}, -1.0);

    // 0xC3 is 195, and 195 - 256 = -61.
    add("string_byte_at", {S(e), R(1)}, -61.0); // 0xC3 read as a signed byte
    add("string_byte_at", {S("abc"), R(10)}, 99.0); // past the end: the last byte
    add("string_byte_at", {S(""), R(1)}, 0.0);
    add("string_byte_at", {S("abc"), S("1")}, 0.0);
    add("string_set_byte_at", {S("abc"), R(2), R(65)}, std::string("aAc"));
    // 322.7 truncates to 322, and 322 - 256 = 66, the letter B.
    add("string_set_byte_at", {S("abc"), R(1), R(256 + 66.7)}, std::string("Bbc")); // low 8 bits of trunc
    add("string_set_byte_at", {S("abc"), R(4), R(65)}, std::string("abc"),
        "string_set_byte_at : index beyond end of string");
    add("string_set_byte_at", {S("abc"), R(0), R(65)}, std::string("abc"),
        "string_set_byte_at : index beyond end of string");
    add("string_set_byte_at", {S("abc"), R(1)}, std::string(""));

    add("string_delete", {S("abcde"), R(2), R(2)}, std::string("ade"));
    add("string_delete", {S("abcde"), R(2), R(0)}, std::string("abcde"));
    add("string_delete", {S("abcde"), R(9), R(1)}, std::string("abcde"));
    // Position 0 deletes nothing, although string_copy takes it as 1.
    add("string_delete", {S("abcde"), R(0), R(1)}, std::string("abcde"));
    add("string_delete", {S("abcde"), R(4), R(10)}, std::string("abc"));
    add("string_delete", {S(mixed.c_str()), R(2), R(2)}, std::string("ab"));

    add("string_insert", {S("X"), S("abc"), R(0)}, std::string("Xabc"));
    add("string_insert", {S("X"), S("abc"), R(4)}, std::string("abcX"));
    add("string_insert", {S("X"), S("abc"), R(9)}, std::string("abcX"));
    add("string_insert", {S(euro), S(mixed.c_str()), R(2)}, std::string("a") + euro + e + euro + "b");
    add("string_insert", {S(""), S("abc"), R(2)}, std::string("abc"));
    // An absent piece empties the whole result, while the empty piece above leaves the text as it
    // was.
    add("string_insert", {Absent(), S("abc"), R(2)}, std::string(""));

    add("string_repeat", {S("ab"), R(3)}, std::string("ababab"));
    add("string_repeat", {S("ab"), R(0)}, std::string(""));
    add("string_repeat", {S(""), R(5)}, std::string(""));

    add("string_letters", {S("a1-B2_c\xC3\xA9")}, std::string("aBc"));
    add("string_letters", {R(12)}, std::string(""));
    add("string_digits", {S("a1-B2_c3")}, std::string("123"));
    // One argument too many gives empty text without a report.
    add("string_digits", {S("a1"), S("2")}, std::string(""));
    add("string_lettersdigits", {S("a1-B2 c3!")}, std::string("a1B2c3"));

    add("string_replace", {S("abcabc"), S("b"), S("")}, std::string("acabc"));
    add("string_replace", {S("abcabc"), S("x"), S("y")}, std::string("abcabc"));
    add("string_replace", {S(mixed.c_str()), S(euro), S("E")}, std::string("a") + e + "Eb");
    add("string_replace", {S("abc"), S(""), S("y")}, std::string("abc"));
    // An absent replacement acts as an empty one, but an absent text gives an empty result.
    add("string_replace", {S("abc"), S("b"), Absent()}, std::string("ac"));
    add("string_replace", {Absent(), S("b"), S("c")}, std::string(""));
    // Inserted text is not searched again: each of the three letters becomes two, and the
    // replacing ends.
    add("string_replace_all", {S("aaa"), S("a"), S("aa")}, std::string("aaaaaa"));
    add("string_replace_all", {S("aaaa"), S("aa"), S("b")}, std::string("bb"));
    add("string_replace_all", {S("x.y.z"), S("."), S("")}, std::string("xyz"));

    // Matches may overlap: "aa" starts at characters 1, 2 and 3. string_replace_all finds only two
    // in the same text, since it goes on after each match.
    add("string_count", {S("aa"), S("aaaa")}, 3.0);
    add("string_count", {S(e), S(mixed.c_str())}, 1.0);
    add("string_count", {S(""), S("aaaa")}, 0.0);
    add("string_count", {S("a"), Absent()}, 0.0);
    RunTable(cases);
}

TEST_F(MathText, CaseMappingUnderCUtf8)
{
    const char* previous = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the text getenv returned; `previous` itself is used
    // later only to tell whether the variable was set.
    std::string saved = previous ? previous : "";
    // The environment variable is changed, not the process locale; the switches further down
    // expect each call to follow its current value.
    setenv("LC_ALL", "C.UTF-8", 1);
    struct Case
    {
        const char* name;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"string_upper", "h\xC3\xA9llo w\xC3\xB6rld 42", "H\xC3\x89LLO W\xC3\x96RLD 42"},
        {"string_lower", "\xC3\x80\xC3\x89\xC3\x8E ABC", "\xC3\xA0\xC3\xA9\xC3\xAE abc"},
        {"string_upper", "\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"}, // Greek alpha beta
        {"string_upper", "", ""},
        // Characters outside the 16-bit model keep their bytes exactly.
        {"string_upper", "a\xF0\x9F\x98\x80", "A\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(CallText(c.name, {S(c.in)}), c.out) << c.name << " " << c.in;
    EXPECT_EQ(CallText("string_upper", {R(5)}), "");
    EXPECT_EQ(CallText("string_lower", {}), "");
    // The user's locale decides: plain "C" knows only the ASCII letters.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(CallText("string_upper", {S("\xC3\xA9" "a")}), "\xC3\xA9" "A");
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(CallText("string_upper", {S("\xC3\xA9" "a")}), "\xC3\x89" "A");
    // A long text maps as its characters do one at a time, whatever falls at the edges of the
    // runs and pieces it is mapped in: letters that change and that do not, characters that
    // change their length, and bytes outside the model, which keep theirs.
    const char* pieces[] = {"\xC3\xA9", "\xC3\x89", "\xCE\xB1", "\xC3\x9F", "\xF0\x9F\x98\x80",
                            "\x80", "\xC4\xB1", "\xE1\xBA\x9E", "aZ", "7", " "};
    std::string text;
    // The index runs through 0, 3, 2, 6, 1, 10, 7, 8, 4, 9 and starts again, mixing ASCII with the
    // rest. It never reaches 5, the lone byte 0x80, which the next loop brings in.
    for (int i = 0; text.size() < 3000; i = (i * 7 + 3) % 11) text += pieces[i];
    // Multiples of 5 modulo 8 visit indexes 0 to 7 in turn, which are exactly the pieces without
    // ASCII.
    for (int i = 0; i < 1000; ++i) text += pieces[i * 5 % 8]; // a long run without ASCII
    text += "aZ";
    for (bool upper : {true, false})
    {
        std::string expected;
        for (const char* p = text.c_str(); *p;)
        {
            const char* from = p;
            uint32_t c = UTF8_Decode(&p), mapped = c;
            // The same mapping function, given one character at a time: what is compared is how
            // the built-in splits a long text, not the mapping itself.
            Platform_MapCase(&mapped, 1, upper);
            char encoded[3], *e = encoded;
            UTF8_Encode(&e, mapped);
            // An unchanged character is copied from its source bytes, since encoding it again need
            // not give back a stray byte or a four-byte character.
            expected += mapped == c ? std::string(from, p) : std::string(encoded, e);
        }
        EXPECT_EQ(CallText(upper ? "string_upper" : "string_lower", {S(text.c_str())}), expected);
    }
    // A variable that was unset must be removed again, not left as an empty one.
    if (previous) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
}
