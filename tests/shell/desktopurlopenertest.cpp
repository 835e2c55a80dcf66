/*
 * Registers a handler of the test's own for a scheme and checks that DesktopUrlOpener delivers a
 * URL to it once and unchanged.
 */
#include <QDesktopServices>
#include <QGuiApplication>

#include "shell/desktopurlopener.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Stands in for the application registered for a scheme, so nothing outside the test runs.
class SchemeHandler final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> received;
    // Qt calls the handler by the name given to setUrlHandler, so this must stay invokable and be
    // called "open".
    Q_INVOKABLE void open(const QUrl &url) { received.append(url); }
};

} // namespace

class DesktopUrlOpenerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handsTheUrlToTheSchemeHandler()
    {
        SchemeHandler handler;
        QDesktopServices::setUrlHandler(u"obsidian"_s, &handler, "open");
        const QUrl url(u"obsidian://open?vault=Work%20%26%20Life&file=A%26B%20%231.md"_s);

        DesktopUrlOpener opener;
        const bool accepted = opener.openUrl(url);
        // Unregistered before the checks: a failing QVERIFY returns at once and would leave Qt
        // holding a destroyed handler.
        QDesktopServices::unsetUrlHandler(u"obsidian"_s);

        QVERIFY(accepted);
        QCOMPARE(handler.received.size(), 1);
        // Fully encoded, "%26" inside a value stays distinct from the "&" between values.
        QCOMPARE(handler.received.first().toString(QUrl::FullyEncoded),
            url.toString(QUrl::FullyEncoded));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN_IMPL(QGuiApplication, Quorrel::DesktopUrlOpenerTest)
#include "desktopurlopenertest.moc"
