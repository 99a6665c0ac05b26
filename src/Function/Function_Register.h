// Built-in registrars, one per area, called in this order by InitVNSFunctions (Runner_Main).
// Each lives in its area's src/Function/Function_<Area>.cpp.
#pragma once

void GameFunctions_Register();         // game built-ins
void MathFunctions_Register();         // maths, string and array built-ins
void GraphicsFunctions_Register();     // display, window and drawing built-ins
void ActionFunctions_Register();       // action built-ins
void FileFunctions_Register();         // file built-ins
void ResourceFunctions_Register();     // resource built-ins
void InteractionFunctions_Register();  // input and dialog built-ins
void D3DFunctions_Register();          // 3D built-ins
void ParticleFunctions_Register();     // particle built-ins
void MiscFunctions_Register();         // miscellaneous built-ins
void DSFunctions_Register();           // ds_* built-ins
void SoundFunctions_Register();        // sound built-ins
void PhysicsFunctions_Register();      // physics built-ins
void GamepadFunctions_Register();      // gamepad built-ins
void BufferFunctions_Register();       // buffer built-ins
void VertexBufferFunctions_Register(); // vertex buffer built-ins
void NetworkingFunctions_Register();   // networking built-ins
void ShaderFunctions_Register();       // shader built-ins
void VertexFormatFunctions_Register(); // vertex format built-ins
void SteamFunctions_Register();        // Steam built-ins (also starts Steam)
void InitPushFunctions();              // push-notification built-ins
void PlatformBuiltins_Register();      // platform built-ins
void Win8Functions_Register();         // tablet-platform built-ins (not supported here)
