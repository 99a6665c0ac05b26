// Placeholder registrars: an area that is not built yet registers no built-ins.
// Delete a body when its area's Function_<Area>.cpp registers for real.
#include "Function/Function_Register.h"

void GameFunctions_Register() {}
void GraphicsFunctions_Register() {}
void ActionFunctions_Register() {}
void ResourceFunctions_Register() {}
void InteractionFunctions_Register() {}
void D3DFunctions_Register() {}
void ParticleFunctions_Register() {}
void SoundFunctions_Register() {}
void PhysicsFunctions_Register() {}
void GamepadFunctions_Register() {}
void BufferFunctions_Register() {}
void VertexBufferFunctions_Register() {}
void NetworkingFunctions_Register() {}
void ShaderFunctions_Register() {}
void VertexFormatFunctions_Register() {}
void SteamFunctions_Register() {}
void InitPushFunctions() {}
