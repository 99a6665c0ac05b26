// Placeholder registrars: an area that is not built yet registers no built-ins.
// Delete a body when its area's Function_<Area>.cpp registers for real.
#include "Function/Function_Register.h"

void ActionFunctions_Register() {}
void ResourceFunctions_Register() {}
void ParticleFunctions_Register() {}
void PhysicsFunctions_Register() {}
void GamepadFunctions_Register() {}
void BufferFunctions_Register() {}
void VertexBufferFunctions_Register() {}
void NetworkingFunctions_Register() {}
void ShaderFunctions_Register() {}
void VertexFormatFunctions_Register() {}
void SteamFunctions_Register() {}
void InitPushFunctions() {}
