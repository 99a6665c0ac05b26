// Particle: what the runner's start-up, shutdown and frame loop call in this area (particles). The
// rest of the area's operations are in Particle_Main.h.
#pragma once
#include <cstdint>

// Frees all particle types and systems (initialisation).
void Particle_Reset();
// Creates the built-in particle textures (inside the first scene).
void Particle_InitTextures();
// Frees systems, types and particle textures (shutdown).
void Particle_Shutdown();
// Removes every particle of the two effect systems (room start).
void Effect_Clear();
// Updates every automatically updated particle system (the step's last stage).
void ParticleSystem_UpdateAll();
