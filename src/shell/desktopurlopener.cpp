/*
 * Hands the URL to QDesktopServices and returns its result unchanged.
 */
#include "shell/desktopurlopener.h"

#include <QDesktopServices>

namespace Quorrel {

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace Quorrel
