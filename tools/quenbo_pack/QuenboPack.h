// quenbo_pack: turns the game description in game/ (plain text tables) into the game data file,
// through the engine's own chunk writers. Pieces: the table reader, the art painter and texture
// page packer, the sound synthesiser, and the assembly of the container (QuenboPack_Main.cpp).
// A build tool: any fault in the description ends the program with a message naming file and
// line, so a broken table never yields a data file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// --- Failure ---------------------------------------------------------------------------------
[[noreturn]] void Pack_Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- Tables ----------------------------------------------------------------------------------
// A table file: one record a line, cells split at blanks, "#" starts a comment.
struct TableRow
{
    int line;
    std::vector<std::string> cells;
};
struct Table
{
    std::string path;
    std::vector<TableRow> rows;
};
Table Table_Read(const std::string& path);
// Cell accessors that fail with the file and line on a missing or malformed cell.
const std::string& Table_Cell(const Table& t, const TableRow& r, size_t i);
int32_t Table_Int(const Table& t, const TableRow& r, size_t i);
double Table_Real(const Table& t, const TableRow& r, size_t i);
// "RRGGBB" or "AARRGGBB" (alpha FF when absent) as an ARGB word.
uint32_t Table_Colour(const Table& t, const TableRow& r, size_t i);

// --- Art -------------------------------------------------------------------------------------
struct Image
{
    std::string name;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // ARGB, rows from the top
    int pageX = 0, pageY = 0;     // where the packer put it on the texture page
};
// Paints an image from a recipe: cells[first..] = recipe name and its colours (see game/sprites.txt).
Image Art_Paint(const Table& t, const TableRow& r, const std::string& name, int width, int height,
                size_t first);
// Places every image on one page; returns the page's pixels and size.
std::vector<uint32_t> Art_PackPage(std::vector<Image*>& images, int& pageWidth, int& pageHeight);

// --- Sound -----------------------------------------------------------------------------------
constexpr int kSampleRate = 22050;
// A mono 16-bit PCM WAV file image of the samples (each clamped to -1..1).
std::vector<uint8_t> Sound_Wav(const std::vector<float>& samples);
// A one-voice effect: cells[first..] = wave, start and end frequency, length, decay.
std::vector<float> Sound_Effect(const Table& t, const TableRow& r, size_t first);
// The music loop described by a music table (game/music.txt).
std::vector<float> Sound_Music(const Table& music);

// --- Files -----------------------------------------------------------------------------------
std::vector<uint8_t> File_Read(const std::string& path);
void File_Write(const std::string& path, const std::vector<uint8_t>& bytes);
