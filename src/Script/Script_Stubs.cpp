// Placeholders until the script resources exist: there are no scripts.
#include "Script/Script_Main.h"

int32_t Script_Find(const char*)
{
    return -1;
}
