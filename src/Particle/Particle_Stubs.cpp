// Placeholders for particles: each answers as the runner does while the feature is absent. Delete
// a body when its function is built for real.
#include "Particle/Particle_Startup.h"

void Particle_Reset() {}

void Particle_InitTextures() {}

void Particle_Shutdown() {}

// No particle systems exist yet: nothing to clear or update.
void Effect_Clear() {}
void ParticleSystem_UpdateAll() {}
