// Placeholder registrars: an area that is not built yet registers no built-ins; and the in-app
// purchase query of the platform services until purchases land.
// Delete a body when its area's Function_<Area>.cpp registers for real.
#include "Function/Function_Platform_Services.h"
#include "Function/Function_Register.h"

void ActionFunctions_Register() {}
void ResourceFunctions_Register() {}

// No in-app purchase events are delivered on this platform yet.
int32_t IAP_GetDataMapId()
{
    return -1;
}
