// Physics_Guard: the checks made before a call into the physics library. The library this runner
// links ends the process on a failed internal assertion and offers no hook, so every value that a
// script or the game data can bring to such an assertion is checked here first; a refused call is
// reported (Physics_Refuse) and skipped by its caller. Main thread only.
#pragma once
#include <cstdint>

struct b2Vec2;
class b2Body;
class b2Fixture;
class b2Shape;

// Largest magnitude accepted for a coordinate, velocity, force or other number handed to the
// library: beyond it the solver's own arithmetic overflows into infinities.
constexpr float kPhysicsMaxValue = 1e18f;

// Reports a refused call: through the runtime error routine (non-fatal) once the assertion handler
// is installed ("-debug", the "Debug" option), else as one console line.
void Physics_Refuse(const char* what);

bool Physics_Finite(float v);
bool Physics_Finite(float a, float b);
bool Physics_Finite(float a, float b, float c, float d);
// Finite and not negative (density, damping, friction, forces of joints).
bool Physics_NonNegative(float v);
// True when b2PolygonShape::Set takes these points without tripping its checks: 3..8 finite
// points whose welded convex hull keeps at least 3 points, edges of non-zero length and an area
// the mass computation accepts.
bool Physics_PolygonIsSafe(const b2Vec2* points, int32_t count);
// True when a chain (loop when `loop`) over these points is accepted: enough finite points, no two
// neighbours closer than the library's linear slop.
bool Physics_ChainIsSafe(const b2Vec2* points, int32_t count, bool loop);
// True when the library's mass computation of `body` (null: a new body) accepts it after the
// change: `fixture` taking `density`, `extra` (when given) added with `extraDensity`, and the body
// rotating freely unless `fixedRotation`. The library insists on a finite mass and a positive
// inertia about the centre of mass; this replays its sums in the same order.
bool Physics_MassIsSafe(const b2Body* body, const b2Fixture* fixture, float density, const b2Shape* extra,
                        float extraDensity, bool fixedRotation);
