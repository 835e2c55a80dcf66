#pragma once
// The vault an action works on, as it was selected when the action checked it. Plain value.

#include <QString>
#include <QUrl>

namespace Quorrel {

struct VaultContext {
    QString vaultId;
    QString vaultName;
    QUrl vaultPath;

    bool operator==(const VaultContext &) const = default;
};

} // namespace Quorrel
