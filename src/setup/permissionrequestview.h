#pragma once
// The folder-access sheet's content, shown while the application state asks for it. Says
// what is missing; closing it (its button, Escape or the window) turns the request off.
// Main thread.

#include <QWidget>

namespace Quorrel {

class AppState;

class PermissionRequestView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionRequestView)

public:
    explicit PermissionRequestView(AppState &state, QWidget *parent = nullptr);
};

} // namespace Quorrel
