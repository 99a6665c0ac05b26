// quenbo_pack: the text table reader and the tool's failure path.
#include "QuenboPack.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Reads text into rows of whitespace-separated cells, converts single cells to typed values, and
// moves whole files in and out as bytes. Table_Read gives each row its line number and the
// converters fetch their text through Table_Cell, which checks the index, so an error can name the
// file and line. Failures end in Pack_Fail, which exits with status 1 and does not return; callers
// rely on that and carry on without testing for errors.
void Pack_Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("quenbo_pack: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::exit(1);
}

Table Table_Read(const std::string& path)
{
    std::ifstream in(path);
    if (!in) Pack_Fail("%s: cannot open", path.c_str());
    Table t;
    t.path = path;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line)
    {
        size_t hash = text.find('#');
        if (hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        TableRow row{line, {}};
        for (std::string w; words >> w;)
            row.cells.push_back(w);
        // Rows without cells are dropped, yet their lines were counted, so reported numbers match
        // the file.
        if (!row.cells.empty()) t.rows.push_back(std::move(row));
    }
    return t;
}

const std::string& Table_Cell(const Table& t, const TableRow& r, size_t i)
{
    // The index counts from 0 and the message from 1: asking for index 3 reports at least 4 cells.
    if (i >= r.cells.size()) Pack_Fail("%s:%d: expected at least %zu cells", t.path.c_str(), r.line, i + 1);
    return r.cells[i];
}

int32_t Table_Int(const Table& t, const TableRow& r, size_t i)
{
    const std::string& s = Table_Cell(t, r, i);
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The number must fill the whole cell, so "12x" fails. The range test matters where long is
    // wider than 32 bits.
    if (*end != 0 || v < INT32_MIN || v > INT32_MAX)
        Pack_Fail("%s:%d: cell %zu \"%s\" is not an integer", t.path.c_str(), r.line, i + 1, s.c_str());
    return int32_t(v);
}

double Table_Real(const Table& t, const TableRow& r, size_t i)
{
    const std::string& s = Table_Cell(t, r, i);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (*end != 0)
        Pack_Fail("%s:%d: cell %zu \"%s\" is not a number", t.path.c_str(), r.line, i + 1, s.c_str());
    return v;
}

uint32_t Table_Colour(const Table& t, const TableRow& r, size_t i)
{
    const std::string& s = Table_Cell(t, r, i);
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str(), &end, 16);
    if (*end != 0 || (s.size() != 6 && s.size() != 8))
        Pack_Fail("%s:%d: cell %zu \"%s\" is not a colour (RRGGBB or AARRGGBB)", t.path.c_str(), r.line,
                  i + 1, s.c_str());
    // Six digits carry no alpha and are made opaque: FF8000 becomes 0xFFFF8000.
    return s.size() == 6 ? uint32_t(0xFF000000u | v) : uint32_t(v);
}

std::vector<uint8_t> File_Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) Pack_Fail("%s: cannot open", path.c_str());
    // The buffer iterator copies whitespace bytes too; an empty file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void File_Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this test catches it as well.
    if (!out) Pack_Fail("%s: cannot write", path.c_str());
}
