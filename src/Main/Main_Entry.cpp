// Process entry of the runner: argv goes to the pass loop as tokens, and the exit code is the
// last pass's (0, or 1 when it failed).
#include "Runner/Runner_Main.h"

int main(int argc, char** argv)
{
    return Runner_Main(argc, argv);
}
