// ResourceFunctions_Register: the resource built-ins as one group (see Function_Resource.h).
#include "Function/Function_Register.h"
#include "Function/Function_Resource.h"

void ResourceFunctions_Register()
{
    ResourceSprites_Register();
    ResourceBackgroundsFonts_Register();
    ResourceAssets_Register();
}
