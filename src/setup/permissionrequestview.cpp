#include "setup/permissionrequestview.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/appstate.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

PermissionRequestView::PermissionRequestView(AppState &state, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"permissionRequestView"_s);
    auto *title = new QLabel(u"Folder Access"_s, this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);

    QString text = state.needsObsidianConfigPermission()
        ? u"Quorrel cannot read Obsidian's list of vaults yet."_s
        : u"Quorrel cannot open every vault folder yet."_s;
    const int missing = int(state.vaultsNeedingPermission().size());
    if (missing > 0)
        text += u" Vaults waiting for access: "_s + QString::number(missing) + u'.';
    auto *message = new QLabel(text, this);
    message->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(u"closeButton"_s);
    // The sheet's dialog closes with its window; the binding then turns the request off.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { window()->close(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 20);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumSize(440, 220);
}

} // namespace Quorrel
