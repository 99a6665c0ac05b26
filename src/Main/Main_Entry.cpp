// Process entry of the runner.
#include "Code/Code_Console.h"

int main(int, char**)
{
    DebugConsole->Output("Vantor runner\n");
    return 1;
}
