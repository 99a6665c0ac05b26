// Process entry of the runner: argv goes to the pass loop as tokens, and the exit code is the
// last pass's (0, or 1 when it failed).
#include "Linux/Platform.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"

int main(int argc, char** argv)
{
    // The engine library cannot name the game's descriptor filler itself (the game links after
    // it): hand it over here.
    Runner_FillDescriptor = CompiledGame_FillDescriptor;
    Platform_InstallQuitSignals();
    return Runner_Main(argc, argv);
}
