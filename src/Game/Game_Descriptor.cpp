// Placeholder until the compiled game lands: an empty descriptor, so the runner reads its data
// from a file and binds nothing.
#include "Runner/Runner_Form.h"

void CompiledGame_FillDescriptor(CompiledGameDescriptor* descriptor)
{
    *descriptor = {};
}
