/*
 * Turns the build's macro, which must be defined to compile, into a bool.
 */
#include "update/updateswitch.h"

bool updateCheckBuiltIn()
{
    return QUORVANE_UPDATE_CHECK != 0;
}
