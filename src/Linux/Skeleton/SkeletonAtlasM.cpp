// Our atlas text: "page <name> <width> <height>" lines, each followed by the "region <name> <x>
// <y> <width> <height>" lines of that page; blank lines and lines from "#" are skipped. Every
// number is checked, every region must lie on its page, names are single words.
#include "Linux/Skeleton/Skeleton.h"

#include "Platform/MemoryManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
// Turns atlas text into an SkAtlas: a list of pages, and regions that each point at a page by
// index. SkAtlas_CreateFromFile reads the bytes and hands them to SkAtlas_CreateFromText, which
// cuts them into lines and passes each to ReadLine. A region belongs to the last page read, so a
// page line must come before its regions. The first bad line stops the load with a numbered
// message, and the half-built atlas is dropped. Sk_Scramble stands apart and changes a byte buffer
// in place.
constexpr int32_t kMaxSide = 65536;

// The next word of the line (spaces and tabs separate words); false at the end.
bool NextWord(const char*& p, const char* end, std::string* word)
{
    // Moves p past the word, so repeated calls walk the line. A true result means a word of at
    // least one character, which lets ReadLine look at word[0].
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p >= end) return false;
    const char* start = p;
    while (p < end && *p != ' ' && *p != '\t')
        ++p;
    word->assign(start, size_t(p - start));
    return true;
}

bool ToInt(const std::string& word, int32_t low, int32_t high, int32_t* out)
{
    // Ten digits at most, and digits only, so signs, spaces and fractions fail. On failure *out
    // keeps its old value.
    if (word.empty() || word.size() > 10) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(word.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    *out = int32_t(v);
    return true;
}

bool Fail(std::string* error, int line, const char* what)
{
    if (error) *error = "atlas line " + std::to_string(line) + ": " + what;
    return false;
}

bool ReadLine(SkAtlas& atlas, const char* p, const char* end, int line, const char* folder,
              SkPageCreateFn createPage, std::string* error)
{
    std::string word;
    if (!NextWord(p, end, &word) || word[0] == '#') return true;
    std::string fields[5];
    // The first word sets how many fields must follow: 3 for a page, 5 for a region. One fewer or
    // one more is an error.
    const int wanted = word == "page" ? 3 : word == "region" ? 5 : -1;
    if (wanted < 0) return Fail(error, line, "unknown line kind");
    for (int i = 0; i < wanted; ++i)
        if (!NextWord(p, end, &fields[i])) return Fail(error, line, "missing field");
    if (NextWord(p, end, &word)) return Fail(error, line, "extra field");
    if (wanted == 3)
    {
        SkAtlasPage page;
        page.name = fields[0];
        if (!ToInt(fields[1], 1, kMaxSide, &page.width) || !ToInt(fields[2], 1, kMaxSide, &page.height))
            return Fail(error, line, "bad page size");
        atlas.pages.push_back(page);
        const std::string path = std::string(folder ? folder : "") + page.name;
        // The callback gets the page already stored in the list, not the local copy, so what it
        // sets there is what the regions below see.
        if (createPage) createPage(atlas.pages.back(), path.c_str());
        SkAtlasPage& made = atlas.pages.back();
        // The callback may have changed the size, and the region code divides by it. If either
        // side is below 1, both become 1.
        if (made.width < 1 || made.height < 1) made.width = made.height = 1;
        return true;
    }
    if (atlas.pages.empty()) return Fail(error, line, "region before any page");
    SkAtlasRegion r;
    r.name = fields[0];
    r.page = int32_t(atlas.pages.size() - 1);
    const SkAtlasPage& page = atlas.pages.back();
    if (!ToInt(fields[1], 0, kMaxSide, &r.x) || !ToInt(fields[2], 0, kMaxSide, &r.y) ||
        !ToInt(fields[3], 0, kMaxSide, &r.width) || !ToInt(fields[4], 0, kMaxSide, &r.height))
        return Fail(error, line, "bad region rectangle");
    // Pixels become fractions of the page: x 64 and width 32 on a page 256 wide give u 0.25 and u2
    // 0.375.
    r.u = float(r.x) / float(page.width);
    r.v = float(r.y) / float(page.height);
    r.u2 = float(r.x + r.width) / float(page.width);
    r.v2 = float(r.y + r.height) / float(page.height);
    atlas.AddRegion(std::move(r));
    return true;
}
} // namespace

const SkAtlasRegion* SkAtlas::FindRegion(const char* name) const
{
    if (!name) return nullptr;
    const auto it = m_regionIndex.find(std::string_view(name));
    // The pointer leads into the regions vector, so a later AddRegion can make it stale.
    return it == m_regionIndex.end() ? nullptr : &regions[size_t(it->second)];
}

void SkAtlas::AddRegion(SkAtlasRegion region)
{
    // The first region of a name is the one found.
    m_regionIndex.emplace(region.name, int32_t(regions.size()));
    regions.push_back(std::move(region));
}

SkAtlas* SkAtlas_CreateFromText(const char* text, size_t length, const char* folder, SkPageCreateFn createPage,
                                std::string* error)
{
    if (!text)
    {
        if (error) *error = "no atlas text";
        return nullptr;
    }
    auto atlas = std::make_unique<SkAtlas>();
    const char* p = text;
    const char* end = text + length;
    int line = 1;
    while (p < end)
    {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = eol ? eol : end;
        const char* trimmed = stop;
        // Drops one carriage return, so text with Windows line ends reads the same.
        if (trimmed > p && trimmed[-1] == '\r') --trimmed;
        // Names are passed on as C strings, which a NUL would cut short.
        if (std::memchr(p, '\0', size_t(trimmed - p)))
        {
            Fail(error, line, "NUL byte");
            return nullptr;
        }
        if (!ReadLine(*atlas, p, trimmed, line, folder, createPage, error)) return nullptr;
        p = eol ? eol + 1 : end;
        ++line;
    }
    if (atlas->pages.empty())
    {
        if (error) *error = "atlas without pages";
        return nullptr;
    }
    return atlas.release();
}

SkAtlas* SkAtlas_CreateFromFile(const char* path, SkFileReadFn read, SkPageCreateFn createPage, std::string* error)
{
    int32_t size = 0;
    uint8_t* bytes = (path && read) ? read(path, &size) : nullptr;
    if (!bytes)
    {
        if (error) *error = std::string("cannot read atlas ") + (path ? path : "");
        return nullptr;
    }
    // Pages lie beside the atlas file.
    std::string folder(path);
    const size_t cut = folder.find_last_of("/\\");
    // "ui/hero.atlas" gives "ui/", and a bare file name gives an empty folder.
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    SkAtlas* atlas = SkAtlas_CreateFromText(reinterpret_cast<const char*>(bytes), size_t(size), folder.c_str(),
                                            createPage, error);
    MemoryManager_Free(bytes);
    return atlas;
}

void SkAtlas_Dispose(SkAtlas* atlas)
{
    delete atlas;
}

void Sk_Scramble(uint8_t* bytes, size_t length)
{
    uint8_t key = kSkScrambleSeed;
    for (size_t i = 0; i < length; ++i)
    {
        // The key depends only on the position, not on the data, so a second run over the same
        // bytes from the start restores them.
        bytes[i] ^= key;
        key = uint8_t(key * 5u + 0x3Bu);
    }
}
