// Base_Random: the runner's one pseudo-random generator (WELL512, seeded through a small LCG).
// Every script-level random built-in and every random choice of the runner (container
// shuffles, particles, motion) draws from this one stream, so a given seed replays a game
// exactly. Depends on nothing. Main thread only: the state is process-wide and unguarded.
#pragma once
#include <cstdint>

// Stores the seed and refills the 16 state words from it; the index returns to 0. Answers the seed.
uint32_t Random_SetSeed(uint32_t seed);
// The last seed given (what random_get_seed reads back).
uint32_t Random_GetSeed();
// The next unsigned 32-bit number of the WELL512 sequence.
uint32_t Random_Next();
// x * next / 2^32: a real in [0, x) for positive x.
double Random_Real(double x);
// next modulo |n| (unsigned remainder), in 0 .. |n| - 1. Callers test n for 0 first; should one
// slip through, the draw still happens and the answer is 0 rather than a division by zero.
uint32_t Random_Int(int32_t n);
