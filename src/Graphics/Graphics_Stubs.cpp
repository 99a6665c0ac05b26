// Placeholders for graphics operations whose owners have not landed yet; each answers as the
// runner does when the feature is absent (the SHDR and TXTR chunks are skipped). Delete a body
// here when its real one arrives.
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_Readers.h"
#include "Graphics/Graphics_Startup.h"
#include "Graphics/Graphics_Window.h"

CShader* Shader_GetSelected()
{
    return nullptr;
}
void Shader_Select(CShader*) {}
void Shader_SetCurrent() {}
void Shader_SetMatrixUniform(const Matrix4*) {}

bool Shader_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
