#include "setup/onboardingview.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/userdefaults.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

OnboardingView::OnboardingView(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    setObjectName(u"onboardingView"_s);
    auto *title = new QLabel(u"Welcome to Quorrel"_s, this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *message = new QLabel(u"Quorrel shows the tasks of your Obsidian notes and writes "
                               u"every change back into the note it came from."_s,
        this);
    message->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *start = buttons->addButton(u"Get Started"_s, QDialogButtonBox::AcceptRole);
    start->setObjectName(u"getStartedButton"_s);
    start->setDefault(true);
    connect(start, &QPushButton::clicked, this,
        [this] { m_defaults.setBoolean(firstRunCompleteKey.toString(), true); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 24);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumSize(480, 260);
}

bool OnboardingView::isFirstRunComplete(const UserDefaults &defaults)
{
    return defaults.boolean(firstRunCompleteKey.toString()).value_or(false);
}

} // namespace Quorrel
