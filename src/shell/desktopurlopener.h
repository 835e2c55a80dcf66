#pragma once
// Opens URLs through the desktop's handler for their scheme (QDesktopServices: a handler
// registered in the process, else xdg-open and its kin). Main thread; needs a GUI application.

#include "platform/desktop/urlopener.h"

namespace Quorrel {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace Quorrel
