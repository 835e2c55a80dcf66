#pragma once
// The application state as the actions see it, over the running program's AppState and its
// vault session's first-scan flag. Main thread, apart from the flag (any thread).

#include <functional>

#include "intents/environment/intentappstate.h"

namespace Quorrel {

class AppState;

class AppStateIntentBridge final : public IntentAppState {
public:
    // `activate` brings the application and its main window to the front (main thread).
    AppStateIntentBridge(AppState &state, std::function<void()> activate);
    Q_DISABLE_COPY_MOVE(AppStateIntentBridge)

    std::optional<Vault> selectedVault() const override;
    QList<QUrl> taskFileURLs() const override;
    TasksByFile tasksByFile() const override;
    void setSelectedTaskRef(const std::optional<TaskRef> &ref) override;
    void activateApp() override;
    ParserSettings parserSettings() const override;
    DailyNoteResolver::Source dailyNoteSource(const Vault &vault) const override;
    void reparse(const QUrl &file) override;
    void donateCreateTask() override;

    bool isInitialScanComplete() const override;
    void setInitialScanComplete() override;
    QMetaObject::Connection observeInitialScanDidComplete(std::function<void()> observer) override;

private:
    AppState &m_state;
    const std::function<void()> m_activate;
};

} // namespace Quorrel
