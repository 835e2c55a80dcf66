#pragma once
// The application state for action tests: the test sets the selected vault and the notes
// with tasks, flips the first-scan flag (any thread) and posts the scan notification; every
// activation of the application is counted with the thread it came on. Daily notes are found
// as the application finds them, from the vault's Obsidian settings and the stored override.

#include <atomic>

#include <QList>
#include <QObject>

#include "intents/environment/intentappstate.h"

namespace Quorrel::Test {

class FakeIntentAppState final : public QObject, public IntentAppState {
    Q_OBJECT

public:
    FakeIntentAppState(VaultManager &manager, SettingsStore &defaults);

    std::optional<Vault> vault;
    QList<QUrl> taskFiles;
    TasksByFile tasks;
    std::optional<TaskRef> selectedTask;
    // Every selection made, in order.
    QList<std::optional<TaskRef>> selections;
    // One entry per activation: true when it ran on the main thread.
    QList<bool> activations;
    ParserSettings settings;
    // The notes whose re-reading was asked for, in order.
    QList<QUrl> reparsed;
    int donations = 0;
    // How many times an installed observer ran.
    std::atomic<int> observerCalls { 0 };

    std::optional<Vault> selectedVault() const override { return vault; }
    QList<QUrl> taskFileURLs() const override { return taskFiles; }
    TasksByFile tasksByFile() const override { return tasks; }
    void setSelectedTaskRef(const std::optional<TaskRef> &ref) override
    {
        selectedTask = ref;
        selections.append(ref);
    }
    void activateApp() override;
    ParserSettings parserSettings() const override { return settings; }
    DailyNoteResolver::Source dailyNoteSource(const Vault &of) const override
    {
        return DailyNoteResolver::source(of, m_manager, m_defaults);
    }
    void reparse(const QUrl &file) override { reparsed.append(file); }
    void donateCreateTask() override { ++donations; }

    bool isInitialScanComplete() const override { return m_scanComplete; }
    void setInitialScanComplete() override { m_scanComplete = true; }
    void clearInitialScanComplete() { m_scanComplete = false; }
    QMetaObject::Connection observeInitialScanDidComplete(std::function<void()> observer) override;

Q_SIGNALS:
    void initialScanDidComplete();

private:
    VaultManager &m_manager;
    SettingsStore &m_defaults;
    std::atomic<bool> m_scanComplete { false };
};

} // namespace Quorrel::Test
