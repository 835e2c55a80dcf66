#pragma once
// The calls quorrel-cli makes to the running Quorrel on the session bus (which starts it when
// it is installed), each answered with the reply's values or its error; tests answer in its
// place. Main thread.

#include <QDBusConnection>
#include <QString>
#include <QVariantList>

namespace Quorrel {

class QuorrelClient {
public:
    static constexpr QStringView service = u"com.pellwick.quorrel";
    static constexpr QStringView path = u"/com/pellwick/quorrel";
    static constexpr QStringView intents = u"com.pellwick.quorrel.Intents1";
    static constexpr QStringView entities = u"com.pellwick.quorrel.Entities1";
    static constexpr QStringView errorPrefix = u"com.pellwick.quorrel.Error.";
    // A run answers only at its next prompt or its end, which may take the app a while.
    static constexpr int callTimeoutMs = 10 * 60 * 1000;

    struct Answer {
        QVariantList values;
        // Empty when the call succeeded.
        QString errorName;
        QString errorText;

        bool ok() const { return errorName.isEmpty(); }
        // An error of Quorrel's own (an action's failure, a refused call), not of the bus.
        bool fromQuorrel() const { return errorName.startsWith(errorPrefix); }
        // The error's case: the name after Quorrel's prefix.
        QString errorCase() const { return errorName.mid(errorPrefix.size()); }
    };

    explicit QuorrelClient(const QDBusConnection &bus);
    virtual ~QuorrelClient() = default;
    Q_DISABLE_COPY_MOVE(QuorrelClient)

    virtual Answer call(
        QStringView interface, const QString &method, const QVariantList &arguments = {});

private:
    // Waits until the bus thread is done with the error reply just received.
    void settle();

    QDBusConnection m_bus;
};

} // namespace Quorrel
