// The game's high-score table: ten places of name and score, best first, kept between runs in
// "hiscore.dat" in the save area. Main thread only.
#pragma once
#include <cstdint>

constexpr int HIGHSCORE_PLACES = 10;

// Place 1..10: replaces the name by a copy (empty text for null) and sets the score.
void HighScore_Set(int place, const char* name, int32_t score);
// Every place becomes "<nobody>" (the current nobody name) with score 0, a change to save
// (HighScore_Init in Run_Startup.h fills the same defaults as no change).
void HighScore_Clear();
// Inserts after the scores that are at least as high; the tenth drops out. Nothing when no
// place has a lower score.
void HighScore_Add(const char* name, int32_t score);
// Places 1..10; 0 and null outside.
int32_t HighScore_GetValue(int place);
const char* HighScore_GetName(int place);
// Draws the ten places in the rectangle with the current font and colour: names left-aligned at
// x1, scores right-aligned to end at x2, one row per tenth of the height. The text operations are
// the text layer's unless a test passes its own.
using HighScoreDrawTextFn = void (*)(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
using HighScoreTextWidthFn = int32_t (*)(const char* text, int32_t separation, int32_t wrapWidth);
void HighScore_Draw(double x1, double y1, double x2, double y2, HighScoreDrawTextFn draw = nullptr,
                    HighScoreTextWidthFn width = nullptr);
// The high-score display: nothing on this platform.
void HighScore_Show(int32_t score);
// The name that cleared places get (highscore_set_strings); null restores "<nobody>".
void HighScore_SetNobodyName(const char* name);
bool HighScore_Changed();
int32_t HighScore_LastPlace();
// The file form of the table, and its reader (false leaves the table as it was).
int32_t HighScore_Encode(uint8_t* out, int32_t capacity);
bool HighScore_Decode(const uint8_t* data, int32_t size);
