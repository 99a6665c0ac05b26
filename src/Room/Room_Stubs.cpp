// Placeholder until rooms land: there is no current room.
#include "Room/Room_Current.h"

int32_t Room_CurrentSpeed()
{
    return 0;
}
