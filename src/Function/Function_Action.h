// Function_Action: the action built-ins (ActionFunctions_Register, Function_Register.h), the
// state they keep and the parts of their logic that tests check on their own.
#pragma once
#include "Code/Code_Value.h"

#include <cstdint>

// The particle system and the type and emitter slots of the particle actions: -1 where nothing was
// created. Set up at registration; a room change or a game restart leaves them as they are.
constexpr int32_t ACTION_PARTICLE_SLOTS = 16;
struct ActionParticleState
{
    int32_t system;
    int32_t types[ACTION_PARTICLE_SLOTS];
    int32_t emitters[ACTION_PARTICLE_SLOTS];
};
extern ActionParticleState ActionParticles;

// Two Values by op: 1 less, 2 greater, 3 less or equal, 4 greater or equal, anything else equal.
// Texts compare bytewise; Values of different kinds report "Cannot compare arguments." and give
// false.
bool Action_Compare(const Value& a, const Value& b, int32_t op);

// The colours of the health-bar action for its two codes (BGR). Bar codes 0 and 1 run through three
// colours; every other code is one colour throughout.
struct HealthBarColours
{
    uint32_t back, minimum, middle, maximum;
};
HealthBarColours Action_HealthBarColours(int32_t backCode, int32_t barCode);
