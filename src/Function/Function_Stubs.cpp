// Placeholder registrars: an area that is not built yet registers no built-ins.
// Delete a body when its area's Function_<Area>.cpp registers for real.
#include "Function/Function_Register.h"
#include "Function/Function_Resource.h"

void ResourceSounds_Register() {}
void ResourceAssets_Register() {}
