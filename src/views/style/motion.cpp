/*
 * Reads the environment variable; unset or not a number counts as zero.
 */
#include "views/style/motion.h"

#include <QtGlobal>

namespace Quorrel {

bool Motion::animationsEnabled()
{
    return qEnvironmentVariableIntValue(environmentSwitch) == 0;
}

} // namespace Quorrel
