#include "setup/settingsview.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Quorrel {

using namespace Qt::StringLiterals;

SettingsView::SettingsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"settingsView"_s);
    auto *message = new QLabel(u"There are no settings to change yet."_s, this);
    message->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(message);
    // The size the two settings tabs will need.
    setMinimumSize(500, 400);
}

} // namespace Quorrel
