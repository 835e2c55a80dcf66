#pragma once
// A UrlOpener that opens nothing: it records each URL and gives the answer the test chose.

#include <QList>
#include <QUrl>

#include "platform/desktop/urlopener.h"

namespace Quorrel::Test {

class RecordingUrlOpener final : public UrlOpener {
public:
    explicit RecordingUrlOpener(bool accepts = true)
        : m_accepts(accepts)
    {
    }

    bool openUrl(const QUrl &url) override
    {
        m_opened.append(url);
        return m_accepts;
    }

    void setAccepts(bool accepts) { m_accepts = accepts; }
    QList<QUrl> opened() const { return m_opened; }

private:
    bool m_accepts;
    QList<QUrl> m_opened;
};

} // namespace Quorrel::Test
