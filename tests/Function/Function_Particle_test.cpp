// The particle built-ins: the registration table, and the argument rules (rounding halves to
// even, flags from 0.5 up, setters that leave the result alone, default answers for bad ids).
#include "Function/Function_Register.h"
#include "Particle/Particle_Main.h"
#include "Particle/Particle_Startup.h"
#include "Support/BuiltinCaller.h"

#include <set>

namespace
{
// Starts each test with a fresh function table and an empty particle state, so ids and table
// positions do not depend on the tests before it.
class ParticleBuiltins : public ::testing::Test, protected BuiltinCaller
{
  protected:
    void SetUp() override
    {
        Code_Function_Free();
        ParticleFunctions_Register();
        Particle_Reset();
    }
    // The result of the latest call is still held in last and may own memory, so it is released
    // before the tables go.
    void TearDown() override
    {
        Value_Release(last);
        Particle_Reset();
        Code_Function_Free();
    }
};
} // namespace

TEST_F(ParticleBuiltins, SixtyOneNamesOnFiftyOneHandlers)
{
    ASSERT_EQ(BuiltinFunctionCount, 61);
    // Collects the distinct handler addresses. Ten of the 61 names reuse a handler, as with the
    // two spellings of color and colour checked below.
    std::set<BuiltinHandler> handlers;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        handlers.insert(BuiltinFunctions[i].handler);
    EXPECT_EQ(handlers.size(), 51u);
    EXPECT_STREQ(BuiltinFunctions[0].name, "part_type_create");
    EXPECT_STREQ(BuiltinFunctions[60].name, "effect_clear");
    EXPECT_STREQ(BuiltinFunctions[55].name, "part_emitter_region");
    EXPECT_EQ(BuiltinFunctions[55].argCount, 8);
    EXPECT_EQ(BuiltinFunctions[25].handler, BuiltinFunctions[28].handler)
        << "part_type_color3 and part_type_colour";
}

TEST_F(ParticleBuiltins, ArgumentsAreRoundedAndFlagsStartAtOneHalf)
{
    const int32_t t = int32_t(Real("part_type_create"));
    Call("part_type_life", {R(t), R(9.5), R(10.5)});
    Call("part_type_sprite", {R(t), R(3), R(0.5), R(0.4), R(1)});
    Call("part_type_colour_rgb", {R(t), R(0.5), R(1.5), R(2.5), R(3.5), R(4.5), R(5.5)});
    const ParticleType& type = *ParticleType_Get(t);
    // 9.5 and 10.5 both lie halfway and both go to the even 10, which rounding halves upwards
    // would not do.
    EXPECT_EQ(type.lifeMin, 10);
    EXPECT_EQ(type.lifeMax, 10);
    EXPECT_TRUE(type.animate);
    EXPECT_FALSE(type.stretch);
    EXPECT_TRUE(type.randomFrame);
    // Each channel is rounded on its own: 0.5 goes to 0, 1.5 and 2.5 to 2, 3.5 and 4.5 to 4, and
    // 5.5 to 6.
    const uint32_t words[6] = {0, 2, 2, 4, 4, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(type.colour[i], words[i]) << i;

    // A setter leaves the caller's result as it was.
    Value_Release(last);
    // One value serves as both the argument and the result, so any write by the handler would
    // replace the 42.
    last = R(42);
    BuiltinFunctions[1].handler(last, nullptr, nullptr, 1, &last); // part_type_destroy (42): no type
    EXPECT_EQ(last.real, 42);
}

TEST_F(ParticleBuiltins, BadIdsGiveTheDefaults)
{
    const double s = Real("part_system_create");
    // Four particles are put in first, so the count of 0 after the system is destroyed differs
    // from a real earlier answer.
    Call("part_particles_create", {R(s), R(1), R(2), R(Real("part_type_create")), R(4)});
    EXPECT_EQ(Real("part_particles_count", {R(s)}), 4);
    Call("part_system_destroy", {R(s)});
    EXPECT_EQ(Real("part_system_exists", {R(s)}), 0);
    // A failed creation answers -1 and not 0, while the count and the exists functions answer 0
    // for an unknown id.
    EXPECT_EQ(Real("part_emitter_create", {R(s)}), -1);
    EXPECT_EQ(Real("part_particles_count", {R(s)}), 0);
    EXPECT_EQ(Real("part_type_exists", {R(99)}), 0);
    EXPECT_EQ(Real("part_emitter_exists", {R(s), R(0)}), 0);
}
