#pragma once
// The first-run page shown in a sheet over the main window while "qrl.firstRunComplete" is
// off; finishing it stores the key as true, which ends the sheet. A single welcome page for
// now. Main thread.

#include <QStringView>
#include <QWidget>

namespace Quorrel {

class UserDefaults;

class OnboardingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingView)

public:
    static constexpr QStringView firstRunCompleteKey = u"qrl.firstRunComplete";

    explicit OnboardingView(UserDefaults &defaults, QWidget *parent = nullptr);

    // False while the key is absent or not a flag.
    static bool isFirstRunComplete(const UserDefaults &defaults);

private:
    UserDefaults &m_defaults;
};

} // namespace Quorrel
