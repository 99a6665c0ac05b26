// Placeholder registrars: an area that is not built yet registers no built-ins; and the date,
// platform-number and in-app purchase queries of the platform services until those land.
// Delete a body when its area's Function_<Area>.cpp registers for real.
#include "Function/Function_Platform_Services.h"
#include "Function/Function_Register.h"

void ActionFunctions_Register() {}
void ResourceFunctions_Register() {}
void GamepadFunctions_Register() {}
void BufferFunctions_Register() {}
void VertexBufferFunctions_Register() {}
void NetworkingFunctions_Register() {}
void ShaderFunctions_Register() {}
void VertexFormatFunctions_Register() {}
void InitPushFunctions() {}

// The date built-ins choose the time zone; until they land the current time is local time.
std::tm Date_CurrentTime()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (const std::tm* local = std::localtime(&now)) parts = *local; // main thread only
    return parts;
}

// The platform layer answers 0 here, as the Windows layer it stands in for does.
int32_t Platform_GetOSType()
{
    return 0;
}

// No in-app purchase events are delivered on this platform yet.
int32_t IAP_GetDataMapId()
{
    return -1;
}
