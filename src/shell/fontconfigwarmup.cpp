#include "shell/fontconfigwarmup.h"

#include <fontconfig/fontconfig.h>

namespace Quorrel {

FontConfigWarmUp::FontConfigWarmUp()
    // Parsing the configuration files and mapping the font caches is most of what the font
    // database costs the first time; the GUI's own FcInit() then finds it done.
    : m_thread([] { FcInit(); })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace Quorrel
