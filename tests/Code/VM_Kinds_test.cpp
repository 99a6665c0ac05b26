// The record kinds' table against the handler files it names: each row's handler label is in the
// file of its family, and each file names at its head every label of another file it jumps to.
#include "Code/VM_Kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// By VMFamily.
const char* const kFamilyFiles[] = {"Plain", "Stack", "Variables", "Calls", "Arrays", "Arith",
                                    "Compare", "Flow", "Loops", "Dispatch", "Joined", "Builtins"};
static_assert(sizeof kFamilyFiles / sizeof kFamilyFiles[0] == VMF_BUILTINS + 1);

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string HandlerFile(const char* family)
{
    return ReadFile(fs::path(VANTOR_SOURCE_DIR) / "src" / "Code" / (std::string("VM_Records_") + family + ".inc"));
}

bool NamePart(char c)
{
    return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
}

// The labels a handler file defines, read from the file as the compiler reads it (the build
// expands each file, see tests/CMakeLists.txt: no comments are left, and every label a macro
// pastes is spelled out): each H_ name followed by a single colon.
std::set<std::string> DefinedLabels(const char* family)
{
    const std::string text = ReadFile(fs::path(VANTOR_RECORDS_EXPANDED) / (std::string("VM_Records_") + family + ".i"));
    std::set<std::string> labels;
    for (size_t at = text.find("H_"); at != std::string::npos; at = text.find("H_", at + 2))
    {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
        size_t end = at + 2;
        while (end < text.size() && NamePart(text[end]))
            ++end;
        size_t colon = end;
        while (colon < text.size() && std::isspace(static_cast<unsigned char>(text[colon])))
            ++colon;
        if (colon < text.size() && text[colon] == ':' && (colon + 1 == text.size() || text[colon + 1] != ':'))
            labels.insert(text.substr(at, end - at));
    }
    return labels;
}

// The rows whose handler label their family's file does not define.
std::vector<std::string> Misplaced(const std::vector<VMKindRow>& rows)
{
    std::vector<std::set<std::string>> labels;
    for (const char* family : kFamilyFiles)
        labels.push_back(DefinedLabels(family));
    std::vector<std::string> misplaced;
    for (size_t kind = 0; kind < rows.size(); ++kind) // END's handler is RunRecords' own
        if (kind != VK_END && labels[rows[kind].family].count(std::string("H_") + rows[kind].name) == 0)
            misplaced.push_back(rows[kind].name);
    return misplaced;
}
} // namespace

TEST(RecordKinds, EachHandlerIsInItsFamilysFile)
{
    for (const char* family : kFamilyFiles)
        EXPECT_FALSE(DefinedLabels(family).empty()) << "VM_Records_" << family << ".inc, expanded";
    const std::vector<std::string> misplaced = Misplaced(std::vector<VMKindRow>(std::begin(kVMKinds), std::end(kVMKinds)));
    for (const std::string& name : misplaced)
        ADD_FAILURE() << name << "'s handler is not in its family's file";
}

// A row naming the wrong family is found, whatever the labels of the family it names look like:
// the constant operations and comparisons of a number (ARITHK_*_V, _D, _I; CMPKBT_*_V, _D, _I)
// named as joined pushes, whose file pastes ARITHK_ and CMPKBT_ labels of its own sources, and
// PUSH_ARG named as an array record, whose file pastes two-word labels (H_##FORM##_##USE).
TEST(RecordKinds, ARowNamingAnotherFamilyIsFound)
{
    std::vector<VMKindRow> rows(std::begin(kVMKinds), std::end(kVMKinds));
    std::set<std::string> moved;
    const auto move = [&](uint16_t kind, VMFamily family) {
        rows[kind].family = family;
        moved.insert(rows[kind].name);
    };
#define VM_MOVE_ARITHK(OPN, OP, LN, TL) move(VK_ARITHK_##OPN##_##LN, VMF_JOINED);
#define VM_MOVE_CMPKBT(OPN, OP, LN, TL) move(VK_CMPKBT_##OPN##_##LN, VMF_JOINED);
    VM_CONSTANT_OPS(VM_MOVE_ARITHK, VM_LEFTS)
    VM_COMPARE_OPS(VM_MOVE_CMPKBT, VM_LEFTS)
#undef VM_MOVE_ARITHK
#undef VM_MOVE_CMPKBT
    move(VK_PUSH_ARG, VMF_ARRAYS);
    ASSERT_EQ(moved.size(), 37u);
    const std::vector<std::string> misplaced = Misplaced(rows);
    EXPECT_EQ(std::set<std::string>(misplaced.begin(), misplaced.end()), moved);
}

TEST(RecordKinds, EachHandlerFileNamesTheLabelsItLeavesFor)
{
    for (const char* family : kFamilyFiles)
    {
        const std::string text = HandlerFile(family);
        const size_t head = text.find("// Jumps out: ");
        ASSERT_NE(head, std::string::npos) << family;
        std::string named = text.substr(head, text.find("\n\n", head) - head);
        std::set<std::string> own;
        const std::regex label(R"((^|[\s\\])(H_[A-Z0-9_]+):)");
        for (auto at = std::sregex_iterator(text.begin(), text.end(), label); at != std::sregex_iterator(); ++at)
            own.insert((*at)[2].str());
        const std::regex jump(R"(goto (H_[A-Z0-9_]+))");
        for (auto at = std::sregex_iterator(text.begin(), text.end(), jump); at != std::sregex_iterator(); ++at)
        {
            const std::string target = (*at)[1].str();
            if (own.count(target) != 0) continue;
            EXPECT_NE(named.find(target), std::string::npos) << "VM_Records_" << family << ".inc leaves for " << target;
        }
    }
}
