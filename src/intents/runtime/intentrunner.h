#pragma once
// Runs an action of the catalogue for a caller: checks the values it was given, resolves
// its entity parameters, performs it on a worker pool (never the main thread), asks the
// caller for missing values and reruns, and maps every ending to one outcome.

#include <functional>
#include <optional>

#include <QMap>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include "intents/runtime/intentresult.h"
#include "intents/runtime/intentruntimeerror.h"
#include "intents/runtime/intentvalue.h"
#include "intents/runtime/taskintenterror.h"

namespace Quorrel {

class IntentCatalogue;
class IntentHost;

struct IntentOutcome {
    enum class Status { succeeded, failed, cancelled };

    Status status = Status::failed;
    IntentResult result;
    // The sentence of a failure; empty otherwise.
    QString errorText;
    std::optional<TaskIntentError> taskError;
    std::optional<IntentRuntimeError> runtimeError;
};

class IntentRunner final {
public:
    // The entity of an id, or none when there is no such entity. Called on a worker thread.
    using EntityResolver = std::function<std::optional<QVariant>(const QString &id)>;

    // How often an action may ask for a value before the run fails.
    static constexpr int maxValueRequests = 5;

    IntentRunner(const IntentCatalogue &catalogue, QThreadPool &pool);
    Q_DISABLE_COPY_MOVE(IntentRunner)

    // Set before the first run.
    void setEntityResolver(IntentValue::Type type, EntityResolver resolver);

    // Runs on the pool and hands the outcome to `done` there. `host` must outlive the run.
    // `ask` names optional parameters to ask for, like required ones, when unset (a phrase
    // that must not leave a value unset).
    void start(const QString &intentId, const IntentValues &values, IntentHost &host,
        std::function<void(const IntentOutcome &)> done, const QStringList &ask = {});
    // Runs on the calling thread, which must not be the main thread.
    IntentOutcome run(const QString &intentId, const IntentValues &values, IntentHost &host,
        const QStringList &ask = {});

private:
    IntentValue resolved(const QString &parameter, const IntentValue &value) const;

    const IntentCatalogue &m_catalogue;
    QThreadPool &m_pool;
    QMap<IntentValue::Type, EntityResolver> m_resolvers;
};

} // namespace Quorrel
