// Shared set-up of the particle tests: every test starts with empty type and system tables and a
// fixed seed, and leaves them empty.
#pragma once
#include "Base/Base_Random.h"
#include "Particle/Particle_Main.h"
#include "Particle/Particle_Startup.h"

#include <gtest/gtest.h>

class ParticleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Particle_Reset();
        Random_SetSeed(2101988);
    }
    void TearDown() override { Particle_Reset(); }

    // A system holding one particle of a fresh type with the given life, at (x, y).
    static int32_t OneParticle(int32_t& type, int32_t life, float x = 0, float y = 0)
    {
        type = ParticleType_Create();
        ParticleType_SetLife(type, life, life);
        const int32_t system = ParticleSystem_Create();
        ParticleSystem_CreateParticles(system, x, y, type, 1);
        return system;
    }
    static const Particle& At(int32_t system, int32_t index)
    {
        return ParticleSystem_Get(system)->particles[index];
    }
};
