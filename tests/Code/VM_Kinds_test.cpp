// The record kinds' table against the handler files it names: each row's handler label is in the
// file of its family, and each file names at its head every label of another file it jumps to.
#include "Code/VM_Kinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// By VMFamily.
const char* const kFamilyFiles[] = {"Plain", "Stack", "Variables", "Calls", "Arrays", "Arith",
                                    "Compare", "Flow", "Loops", "Dispatch", "Joined"};
static_assert(sizeof kFamilyFiles / sizeof kFamilyFiles[0] == VMF_JOINED + 1);

std::string HandlerFile(const char* family)
{
    std::ifstream in(fs::path(VANTOR_SOURCE_DIR) / "src" / "Code" / (std::string("VM_Records_") + family + ".inc"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The labels a file defines, as patterns: a macro's pasted parameter (H_ARITH_##OPN##_##PN:) stands
// for any name part.
std::vector<std::regex> LabelPatterns(const std::string& text)
{
    std::vector<std::regex> patterns;
    const std::regex label(R"((^|[\s\\])(H_[A-Z0-9_#]+):)");
    for (auto at = std::sregex_iterator(text.begin(), text.end(), label); at != std::sregex_iterator(); ++at)
        patterns.emplace_back(std::regex_replace((*at)[2].str(), std::regex("##[A-Z]+(##)?"), "[A-Z0-9]+"));
    return patterns;
}
} // namespace

TEST(RecordKinds, EachHandlerIsInItsFamilysFile)
{
    std::vector<std::vector<std::regex>> labels;
    for (const char* family : kFamilyFiles)
    {
        labels.push_back(LabelPatterns(HandlerFile(family)));
        ASSERT_FALSE(labels.back().empty()) << family;
    }
    for (uint16_t kind = 0; kind < VK_COUNT; ++kind)
    {
        const VMKindRow& row = kVMKinds[kind];
        if (kind == VK_END) continue; // RunRecords' own
        const std::string label = std::string("H_") + row.name;
        bool found = false;
        for (const std::regex& pattern : labels[row.family])
            found = found || std::regex_match(label, pattern);
        EXPECT_TRUE(found) << row.name << " is not in VM_Records_" << kFamilyFiles[row.family] << ".inc";
    }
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
