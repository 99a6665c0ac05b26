// Placeholder registrars: an area that is not built yet registers no built-ins.
// Delete a body when its area's Function_<Area>.cpp registers for real.
#include "Function/Function_Register.h"

void ActionFunctions_Register() {}
void ResourceFunctions_Register() {}
