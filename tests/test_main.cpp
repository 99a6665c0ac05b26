// Test entry: GoogleTest with the engine's consoles quiet unless VANTOR_TEST_VERBOSE is set.
#include "Code/Code_Console.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("VANTOR_TEST_VERBOSE")) Console_SetStdoutEnabled(false);
    return RUN_ALL_TESTS();
}
