// Placeholders until the graphics device exists: there is no window to leave full screen.
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Startup.h"

void Graphics_LeaveFullScreen() {}

// Start-up and shutdown calls into this area (Graphics_Startup.h).
void EmbeddedTexture_SetTable(const void*, int) {}

void Draw_Init() {}

void WindowView_ClearAll() {}

bool CreateMainWindow(int, int)
{
    return true;
}

bool MainWindow_Exists()
{
    return false;
}

void DestroyMainWindow() {}

bool Display_ChangeMode(int, int, int, int)
{
    return false;
}

bool GR_D3D_Init(int, int, uint32_t)
{
    return true;
}

void GR_PostInit() {}

void Start_Frame() {}

void VertexFormat_FreeAll() {}

void Graphics_ReportFPS() {}

void TexturePage_Shutdown() {}

void GR_Shutdown() {}

const char* Window_GetCaption()
{
    return "";
}

void VertexFunctions_SelectChecked(bool) {}
