// Function_D3D: the 3D and matrix built-ins' registrar. Registered so far: the alpha-blend switch
// under both of its names (the game logic binds it); the 3D mode, primitive, transform, matrix,
// light and model members join here when the 3D area is built.
// Depends on: the render-state cache and the call check.
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_RenderState.h"

namespace
{
void F_DrawEnableAlphaBlend(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc != 1)
    {
        Error_ReportRuntime("Illegal argument count", false);
        return;
    }
    if (!Value_IsReal(args[0]))
    {
        Error_ReportRuntime("Illegal argument type: true/false expected", false);
        return;
    }
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, Real_ToInt32Trunc(args[0].real));
}
} // namespace

void D3DFunctions_Register()
{
    Code_Function_Add("Tilbo_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1);
    Code_Function_Add("draw_enable_alphablend", F_DrawEnableAlphaBlend, 1);
}
