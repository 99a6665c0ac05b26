// Game_Instances: the creation code of the level's placed instances (code indexes 38 .. 262).
// Code 38, the ball's, makes its start position the first respawn point; every other code stores
// one of a few fixed patterns of real constants into its own instance, chosen by a table keyed by
// the code index. Each code keeps its own function (and script table entry).
// Depends on: Game_Common.
#include "Game/Game_Common.h"
#include "Game/Game_Events.h"

#include <array>
#include <utility>

using namespace Quenbo;

namespace
{
struct Assignment
{
    InstanceSlot slot;
    double value;
};

struct Pattern
{
    Assignment assignments[4];
    int32_t count;
};

// The patterns, in the order in which each stores its variables.
const Pattern kSolidBob = {{{S_sld, 1}, {S_sine, 1}, {S_baseHeight, 0.1}, {S_sineAmplitude, 0.1}}, 4};
const Pattern kPassableBob = {{{S_sld, 0}, {S_sine, 1}, {S_baseHeight, 0.1}, {S_sineAmplitude, 0.1}}, 4};
const Pattern kBouncer = {{{S_sld, 1}, {S_bouncer, 1}}, 2};
const Pattern kTallBob3 = {{{S_sine, 1}, {S_baseHeight, 0.3}, {S_sineAmplitude, 0.3}}, 3};
const Pattern kTallBob4 = {{{S_sine, 1}, {S_baseHeight, 0.4}, {S_sineAmplitude, 0.3}}, 3};
const Pattern kTallBob5 = {{{S_sine, 1}, {S_baseHeight, 0.5}, {S_sineAmplitude, 0.3}}, 3};
const Pattern kTallBob6 = {{{S_sine, 1}, {S_baseHeight, 0.6}, {S_sineAmplitude, 0.3}}, 3};
const Pattern kTower = {{{S_height, 6}}, 1};
const Pattern kBarLow = {{{S_sine, 1}, {S_baseHeight, 1.5}, {S_sineAmplitude, 0.3}}, 3};
const Pattern kBarHigh = {{{S_sine, 1}, {S_baseHeight, 2.5}, {S_sineAmplitude, 0.6}}, 3};
const Pattern kGoal = {{{S_height, 12}}, 1};
const Pattern kCheck5 = {{{S_checkStrokes, 5}}, 1};
const Pattern kCheck2 = {{{S_checkStrokes, 2}}, 1};
const Pattern kCheck20 = {{{S_checkStrokes, 20}}, 1};
const Pattern kCheck8 = {{{S_checkStrokes, 8}}, 1};
const Pattern kCheck13 = {{{S_checkStrokes, 13}}, 1};

struct Range
{
    int32_t first, last;
    const Pattern* pattern;
};

const Range kRanges[] = {
    {39, 39, &kTallBob4},       {40, 40, &kTallBob5},         {41, 41, &kTallBob3},
    {42, 42, &kSolidBob},       {43, 43, &kTallBob6},         {44, 119, &kSolidBob},
    {120, 120, &kBouncer},      {121, 121, &kCheck5},         {122, 124, &kBouncer},
    {125, 129, &kSolidBob},     {130, 130, &kBouncer},        {131, 131, &kBarLow},
    {132, 139, &kSolidBob},     {140, 140, &kCheck2},         {141, 141, &kCheck20},
    {142, 146, &kBouncer},      {147, 167, &kBarLow},         {168, 187, &kBarHigh},
    {188, 191, &kTower},        {192, 193, &kSolidBob},       {194, 194, &kCheck8},
    {195, 195, &kCheck13},      {196, 218, &kSolidBob},       {219, 222, &kTallBob3},
    {223, 225, &kBouncer},      {226, 246, &kPassableBob},    {247, 247, &kSolidBob},
    {248, 261, &kPassableBob},  {262, 262, &kGoal},
};

const Pattern* PatternOf(int32_t n)
{
    for (const Range& r : kRanges)
        if (n >= r.first && n <= r.last) return r.pattern;
    return nullptr;
}

// Code 38: the ball's start position is the first respawn point.
void BallCode(CInstance* self)
{
    Value v = Value_MakeReal(0.0);
    Variable_Get(self, VarId(V_xstart), ARRAY_INDEX_NONE, v);
    PutValue(Global(G_checkX), v);
    Value_Release(v);
    v = Value_MakeReal(0.0);
    Variable_Get(self, VarId(V_ystart), ARRAY_INDEX_NONE, v);
    PutValue(Global(G_checkY), v);
    Value_Release(v);
}

void RunInstanceCode(int32_t n, CInstance* self)
{
    if (n == GAME_FIRST_INSTANCE_CODE)
    {
        BallCode(self);
        return;
    }
    if (!HasSlots(self)) return;
    const Pattern* p = PatternOf(n);
    if (!p) return;
    for (int32_t i = 0; i < p->count; ++i)
        Set(self, p->assignments[i].slot, p->assignments[i].value);
}

template <int32_t N> void InstanceCode(CInstance* self, CInstance*)
{
    RunInstanceCode(N, self);
}

template <int32_t... N> constexpr auto MakeCodeTable(std::integer_sequence<int32_t, N...>)
{
    return std::array<GameInstanceCode, sizeof...(N)>{&InstanceCode<N + GAME_FIRST_INSTANCE_CODE>...};
}

constexpr auto kCodes =
    MakeCodeTable(std::make_integer_sequence<int32_t, GAME_LAST_INSTANCE_CODE - GAME_FIRST_INSTANCE_CODE + 1>{});
} // namespace

GameInstanceCode Game_InstanceCode(int32_t n)
{
    if (n < GAME_FIRST_INSTANCE_CODE || n > GAME_LAST_INSTANCE_CODE) return nullptr;
    return kCodes[size_t(n - GAME_FIRST_INSTANCE_CODE)];
}
