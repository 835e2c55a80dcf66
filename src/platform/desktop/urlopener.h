#pragma once
// Hands a URL to the desktop to open with the application registered for its scheme. The
// shell supplies the real backend; tests record what would have been opened. Main thread.

#include <QUrl>

namespace Quorrel {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the desktop accepted the URL for opening; false when it refused it (no
    // application handles the scheme, for one).
    virtual bool openUrl(const QUrl &url) = 0;
};

} // namespace Quorrel
