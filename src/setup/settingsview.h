#pragma once
// The content of the settings window. Holds no setting yet. Main thread.

#include <QWidget>

namespace Quorrel {

class SettingsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    explicit SettingsView(QWidget *parent = nullptr);
};

} // namespace Quorrel
