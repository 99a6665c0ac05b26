/*
 * Reports a splash video as shown without reading either argument.
 */
#include "Support/Support_Splash.h"

bool Splash_ShowVideo(const char* fileName, bool loop)
{
    (void)fileName, (void)loop;
    return true;
}
