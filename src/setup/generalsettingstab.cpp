/*
 * Builds the general settings page as a scrolling column of titled groups and keeps its controls
 * in step with the state behind them. What the user changes goes out to the session, the
 * appearance or the settings store; theme and parser changes come back by signal to the show
 * methods, which refill the controls. The developer options are read from the store at
 * construction and again after each tap on the version row. The show methods use widgets that the
 * section builders create, so the builders have to run first.
 */
#include "setup/generalsettingstab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/editpipeline.h"
#include "app/vaultsession.h"
#include "hotkeys/hotkeyservice.h"
#include "model/text.h"
#include "platform/files/settingsstore.h"
#include "platform/notifications/notificationsettingsopener.h"
#include "vault/discovery/demomodemanager.h"
#include "views/quickadd/hotkeyrecorder.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Captions and labels may hold `code` spans, shown in code style.
QLabel *markdownLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set explicitly, because a label's automatic format detection recognises rich text but not
    // Markdown.
    label->setTextFormat(Qt::MarkdownText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    QLabel *label = markdownLabel(text, parent);
    label->setFont(ViewStyle::font(11));
    ViewStyle::setForeground(label, ViewStyle::secondary(label->palette()));
    return label;
}

QGroupBox *section(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    // The layout installs itself on the box. addRow() and toggle() cast the box's layout to this
    // type without a check, so they take only boxes made here.
    new QVBoxLayout(box);
    return box;
}

void addRow(QGroupBox *box, const QString &text, QWidget *control)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(text, box), 0, Qt::AlignVCenter);
    // The stretch keeps the caption at the left edge and pushes the control to the right one.
    row->addStretch();
    row->addWidget(control, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout *>(box->layout())->addLayout(row);
}

// A check box whose label may hold `code` spans, which a check box text cannot show.
QCheckBox *toggle(QGroupBox *box, const QString &objectName, const QString &text)
{
    auto *check = new QCheckBox(box);
    check->setObjectName(objectName);
    // The check box has no text of its own, so assistive tools get the label's wording here,
    // without the backticks.
    check->setAccessibleName(QString(text).remove(u'`'));
    QLabel *label = markdownLabel(text, box);
    label->setBuddy(check);
    auto *row = new QHBoxLayout;
    row->addWidget(check);
    row->addWidget(label, 1);
    static_cast<QVBoxLayout *>(box->layout())->addLayout(row);
    return check;
}

// These strings are what the settings store holds, so renaming one would orphan values already
// saved. The picker adds its entries in this order, and index 0 is the default.
constexpr QStringView detailModes[] = { u"drawer", u"window" };

} // namespace

// The session, edit pipeline, appearance, store and notification opener are kept as references and
// used by later clicks, so they must outlive the tab. `hotkeys` may be null; the quick-add group
// then shows its caption without a recorder.
GeneralSettingsTab::GeneralSettingsTab(VaultSession &session, EditPipeline &edits,
    Appearance &appearance, SettingsStore &defaults, HotkeyService *hotkeys,
    NotificationSettingsOpener &notificationSettings, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_edits(edits)
    , m_appearance(appearance)
    , m_defaults(defaults)
    , m_notificationSettings(notificationSettings)
{
    setObjectName(u"generalSettingsTab"_s);
    auto *form = new QWidget;
    auto *sections = new QVBoxLayout(form);
    // The builders create their widgets as children of the tab; adding them to this layout moves
    // them under the form.
    sections->addWidget(themeSection());
    sections->addWidget(detailsSection());
    sections->addWidget(detectionSection());
    sections->addWidget(quickAddSection(hotkeys));
    sections->addWidget(notificationsSection());
    // Asked once, at construction: a later change in availability does not add or remove the
    // group.
    if (m_session.isDesktopSearchIndexingAvailable())
        sections->addWidget(desktopSearchSection());
    sections->addWidget(demoSection());
    sections->addWidget(versionSection());
    sections->addStretch();

    auto *scroll = new QScrollArea(this);
    // Lets the form follow the width of the view, so that the captions wrap instead of running out
    // of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the form, which was made without a parent. The form has
    // its layout and sections by now, as setWidget() expects.
    scroll->setWidget(form);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The signals connected below report later changes only, so the first values are filled in by
    // hand.
    showTheme();
    showParserSettings();
    showDeveloperOptions();
    connect(&m_appearance, &Appearance::themeChanged, this, &GeneralSettingsTab::showTheme);
    connect(&m_session, &VaultSession::parserSettingsChanged, this,
        &GeneralSettingsTab::showParserSettings);
}

std::optional<QString> GeneralSettingsTab::filterTagFromField(const QString &text)
{
    // Removes every `#`, not just a leading one: `#task` gives `task`. A field with nothing else
    // in it gives no tag at all, which means no filter, rather than an empty tag.
    QString tag = Text::trimmed(text);
    tag.remove(u'#');
    if (tag.isEmpty())
        return std::nullopt;
    return tag;
}

QWidget *GeneralSettingsTab::themeSection()
{
    QGroupBox *box = section(u"Theme"_s, this);
    m_themePicker = new QComboBox(box);
    m_themePicker->setObjectName(u"themePicker"_s);
    // Each entry carries its theme as item data, so the handler and showTheme() go by value and
    // the order of allAppThemes does not matter. A theme added there needs a label of its own in
    // this conditional.
    for (AppTheme theme : allAppThemes)
        m_themePicker->addItem(
            theme == AppTheme::Coral ? u"Coral"_s : u"Obsidian"_s, QVariant::fromValue(theme));
    // activated fires for the user's choice, not for setCurrentIndex(), so showTheme() can move
    // the selection without setting the theme again.
    connect(m_themePicker, &QComboBox::activated, this, [this](int index) {
        m_appearance.setTheme(m_themePicker->itemData(index).value<AppTheme>());
    });
    addRow(box, u"Color theme"_s, m_themePicker);
    box->layout()->addWidget(caption(u"Coral is the warm default theme; Obsidian uses Obsidian's "
                                     u"brand purple with cooler neutrals."_s,
        box));
    return box;
}

QWidget *GeneralSettingsTab::detailsSection()
{
    QGroupBox *box = section(u"Task details"_s, this);
    auto *picker = new QComboBox(box);
    picker->setObjectName(u"detailModePicker"_s);
    picker->addItem(u"In a drawer"_s, detailModes[0].toString());
    picker->addItem(u"In a separate window"_s, detailModes[1].toString());
    // A stored value that is no mode, or not text, shows the default and stays as it is until
    // the user picks an option.
    const int stored
        = picker->findData(m_defaults.string(detailModeKey.toString()).value_or(QString()));
    // findData() gives -1 for an unknown value, and the picker then shows index 0, the drawer.
    // Nothing is written by that, as activated waits for the user.
    picker->setCurrentIndex(stored < 0 ? 0 : stored);
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        // Stores the mode's string rather than the index, so that the entries can be reordered
        // without changing what a saved value means.
        m_defaults.setString(detailModeKey.toString(), picker->itemData(index).toString());
    });
    addRow(box, u"Show details"_s, picker);
    box->layout()->addWidget(caption(u"Drawer: opens beside the list when a task is selected. "
                                     u"Window: opens a dedicated window you can move and resize."_s,
        box));
    return box;
}

QWidget *GeneralSettingsTab::detectionSection()
{
    QGroupBox *box = section(u"Detection"_s, this);
    m_alternateBullets
        = toggle(box, u"alternateBulletsToggle"_s, u"Recognise `* [ ]` and `+ [ ]` markers"_s);
    m_todoTagged = toggle(box, u"todoTaggedToggle"_s, u"Treat `#todo` tagged lines as tasks"_s);
    // clicked is not emitted by setChecked(), so showParserSettings() can update both boxes
    // without starting another re-index. The member pointer tells the shared setter which flag to
    // change.
    connect(m_alternateBullets, &QCheckBox::clicked, this,
        [this](bool on) { setDetectionFlag(&ParserSettings::allowAlternateBullets, on); });
    connect(m_todoTagged, &QCheckBox::clicked, this,
        [this](bool on) { setDetectionFlag(&ParserSettings::includeTodoTaggedLines, on); });

    m_filterTag = new QLineEdit(box);
    m_filterTag->setObjectName(u"filterTagField"_s);
    m_filterTag->setAccessibleName(u"e.g. task"_s);
    m_filterTag->setPlaceholderText(u"none"_s);
    m_filterTag->setFixedWidth(140);
    // Typing changes the settings at once; only Return re-indexes with them.
    connect(m_filterTag, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Changes a copy of the current settings, so that the two detection flags keep their
        // values when the tag is replaced.
        ParserSettings settings = m_session.parserSettings();
        settings.globalFilterTag = filterTagFromField(text);
        m_session.setParserSettings(settings);
    });
    connect(m_filterTag, &QLineEdit::returnPressed, this, &GeneralSettingsTab::reselectVault);
    addRow(box, u"Global filter tag"_s, m_filterTag);
    box->layout()->addWidget(caption(u"Default: standard `- [ ]` checkboxes only. Setting a global "
                                     u"filter tag mirrors the Tasks plugin behavior — only lines "
                                     u"containing that tag count."_s,
        box));
    return box;
}

QWidget *GeneralSettingsTab::quickAddSection(HotkeyService *hotkeys)
{
    QGroupBox *box = section(u"Quick add"_s, this);
    const HotkeyService::Shortcut quickAdd = HotkeyService::quickAdd();
    if (hotkeys) {
        // A recorder needs the service to work on; without one the group is left with a caption
        // naming the default.
        auto *recorder = new HotkeyRecorder(*hotkeys, quickAdd.name, box);
        recorder->setObjectName(u"quickAddRecorder"_s);
        addRow(box, u"Global hotkey"_s, recorder);
    }
    const QString defaultText
        = QKeySequence(quickAdd.defaultCombination).toString(QKeySequence::NativeText);
    QLabel *hotkeyCaption = caption(
        u"Triggers the quick-add panel from any app. Defaults to %1."_s.arg(defaultText), box);
    hotkeyCaption->setObjectName(u"quickAddCaption"_s);
    box->layout()->addWidget(hotkeyCaption);
    if (hotkeys) {
        // The combination in force, where the user chose another one or none.
        const auto showInUse = [hotkeys, hotkeyCaption, quickAdd, defaultText] {
            // An empty combination means that none is set. One equal to the default is not named
            // in the first sentence, because the second names it anyway; any other is spelled out
            // before the default.
            const QKeyCombination inUse = hotkeys->combination(quickAdd.name);
            QString use = u"Triggers the quick-add panel from any app."_s;
            if (inUse == QKeyCombination())
                use = u"No hotkey is set."_s;
            else if (inUse != quickAdd.defaultCombination)
                use = u"Triggers the quick-add panel from any app with %1."_s.arg(
                    QKeySequence(inUse).toString(QKeySequence::NativeText));
            hotkeyCaption->setText(use + u" Defaults to "_s + defaultText + u'.');
        };
        // Called once now, since the signal reports only later changes.
        showInUse();
        // The caption is the connection's context: the lambda holds a bare pointer to it, and the
        // connection ends when the label is destroyed. The signal names the shortcut that changed,
        // and those other than quick add are passed over.
        connect(hotkeys, &HotkeyService::combinationChanged, hotkeyCaption,
            [showInUse, name = quickAdd.name](const QString &changed) {
                if (changed == name)
                    showInUse();
            });
    }
    if (hotkeys && !hotkeys->unavailableHint().isEmpty())
        box->layout()->addWidget(caption(hotkeys->unavailableHint(), box));
    return box;
}

QWidget *GeneralSettingsTab::notificationsSection()
{
    QGroupBox *box = section(u"Notifications"_s, this);
    auto *button = new QPushButton(u"Open Notification Settings"_s, box);
    button->setObjectName(u"notificationSettingsButton"_s);
    connect(button, &QPushButton::clicked, this, [this] {
        // A false result is the only sign that nothing was opened, so it is turned into a message
        // for the user.
        if (!m_notificationSettings.open())
            m_edits.showError(u"Couldn't open the notification settings: this desktop has none "
                              u"that Quorrel knows how to open."_s);
    });
    box->layout()->addWidget(button);
    box->layout()->addWidget(caption(
        u"Tasks with a `📅 due` date schedule a local notification at 9 AM on the due day."_s, box));
    return box;
}

void GeneralSettingsTab::showTheme()
{
    m_themePicker->setCurrentIndex(
        m_themePicker->findData(QVariant::fromValue(m_appearance.theme())));
}

// Runs at construction and whenever the session reports new parser settings, also those this tab
// has just set. A typed `#task` maps to the tag `task`; while that is the tag in force the text is
// left alone, since setting it again would drop the `#` and move the cursor in the middle of
// typing.
void GeneralSettingsTab::showParserSettings()
{
    const ParserSettings &settings = m_session.parserSettings();
    m_alternateBullets->setChecked(settings.allowAlternateBullets);
    m_todoTagged->setChecked(settings.includeTodoTaggedLines);
    // The field keeps what the user typed while it maps to the tag in force.
    if (filterTagFromField(m_filterTag->text()) != settings.globalFilterTag)
        m_filterTag->setText(settings.globalFilterTag.value_or(QString()));
}

void GeneralSettingsTab::setDetectionFlag(bool ParserSettings::*flag, bool value)
{
    ParserSettings settings = m_session.parserSettings();
    settings.*flag = value;
    // The settings go in before the vault is selected again, so that the new index is built with
    // the changed flag.
    m_session.setParserSettings(settings);
    reselectVault();
}

void GeneralSettingsTab::reselectVault()
{
    // Works on a copy of the vault, so the argument stays valid while the session replaces its own
    // selection. With no vault selected, the new settings are kept and nothing is indexed.
    if (const std::optional<Vault> vault = m_session.selectedVault())
        m_session.selectVault(*vault);
}

QString GeneralSettingsTab::versionLine(
    const std::optional<QString> &version, const std::optional<QString> &build)
{
    // A missing value and an empty one both show as a dash: version `1.2` without a build reads
    // `Quorrel 1.2 (—)`.
    const auto shown = [](const std::optional<QString> &value) {
        return value && !value->isEmpty() ? *value : u"—"_s;
    };
    return u"Quorrel "_s + shown(version) + u" ("_s + shown(build) + u')';
}

QString GeneralSettingsTab::tapHint(int taps, bool devUnlocked)
{
    // A hint appears only for the last three taps before the switch. Were the limit 7, taps 4 to 6
    // would read 3, 2 and 1 more; earlier taps, and a count just reset to 0, give an empty text
    // that hides the label.
    const int left = tapsToToggle - taps;
    if (taps < 1 || left < 1 || left > 3)
        return QString();
    return QString::number(left) + u" more tap"_s + (left == 1 ? QString() : u"s"_s)
        + (devUnlocked ? u" to hide developer options"_s : u" to reveal developer options"_s);
}

QString GeneralSettingsTab::builtVersionLine()
{
    // QStringLiteral works at compile time, so the build has to define both macros as string
    // literals.
    return versionLine(QStringLiteral(QRL_VERSION), QStringLiteral(QRL_BUILD_NUMBER));
}

QWidget *GeneralSettingsTab::desktopSearchSection()
{
    QGroupBox *box = section(u"Desktop search"_s, this);
    QCheckBox *check = toggle(box, u"desktopSearchToggle"_s, u"Show tasks in desktop search"_s);
    // A stored value that is not a flag shows as off and stays until the user switches.
    check->setChecked(m_defaults.boolean(VaultSession::desktopSearchIndexingEnabledKey.toString())
                          .value_or(false));
    connect(check, &QCheckBox::clicked, this, [this](bool on) {
        // Stored before the refresh, which is not handed the new value.
        m_defaults.setBoolean(VaultSession::desktopSearchIndexingEnabledKey.toString(), on);
        m_session.refreshDesktopSearchIndex();
    });
    box->layout()->addWidget(caption(u"Adds open tasks to desktop search: title, tags, heading "
                                     u"and due date only — never notes or completed tasks. "
                                     u"Turning this off removes them."_s,
        box));
    return box;
}

QWidget *GeneralSettingsTab::demoSection()
{
    QGroupBox *box = section(u"Demo"_s, this);
    box->setObjectName(u"demoSection"_s);
    // Kept so that showDeveloperOptions() can show or hide the whole group; the builder itself
    // leaves its visibility alone.
    m_demoSection = box;
    m_demoToggle = toggle(box, u"demoModeToggle"_s, u"Use bundled demo vault"_s);
    connect(m_demoToggle, &QCheckBox::clicked, this, [this](bool on) {
        // The choice is saved first, then the session switches. Since clicked comes from the user
        // only, showDeveloperOptions() can set this box without switching vaults.
        m_defaults.setBoolean(VaultSession::demoModeEnabledKey.toString(), on);
        switchDemoMode(on);
    });
    box->layout()->addWidget(
        caption(u"Loads a sample vault with realistic tasks. Useful for screenshots."_s, box));
    return box;
}

QWidget *GeneralSettingsTab::versionSection()
{
    auto *row = new QWidget(this);
    row->setObjectName(u"versionRow"_s);
    auto *layout = new QVBoxLayout(row);
    layout->setSpacing(4);
    auto *line = new QLabel(builtVersionLine(), row);
    line->setObjectName(u"versionLine"_s);
    line->setFont(ViewStyle::font(10));
    ViewStyle::setForeground(line, ViewStyle::secondary(line->palette()));
    m_tapHint = new QLabel(row);
    m_tapHint->setObjectName(u"tapHint"_s);
    m_tapHint->setFont(ViewStyle::font(10));
    ViewStyle::setForeground(m_tapHint, ViewStyle::tertiary(m_tapHint->palette()));
    layout->addWidget(line, 0, Qt::AlignHCenter);
    layout->addWidget(m_tapHint, 0, Qt::AlignHCenter);
    // The whole row takes taps, not only the text.
    for (QWidget *target : { row, static_cast<QWidget *>(line), static_cast<QWidget *>(m_tapHint) })
        target->installEventFilter(this);
    return row;
}

bool GeneralSettingsTab::eventFilter(QObject *watched, QEvent *event)
{
    // Counts releases of the left button; other events, and other buttons, go on to the base
    // class. The filter is installed on the row and its two labels, so no other widget's clicks
    // arrive here.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        tapVersion();
        // Consumes the release: one on a label would otherwise travel on to the row, where this
        // same filter would count the tap a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GeneralSettingsTab::tapVersion()
{
    // Reaching the limit starts the count over and flips the stored state, so the same number of
    // taps hides the options again. Nothing here makes earlier taps expire.
    if (++m_versionTaps >= tapsToToggle) {
        m_versionTaps = 0;
        const bool unlocked = !isDevUnlocked();
        m_defaults.setBoolean(devUnlockedKey.toString(), unlocked);
        // Hiding the options also leaves demo mode.
        if (!unlocked
            && m_defaults.boolean(VaultSession::demoModeEnabledKey.toString()).value_or(false)) {
            // Reached only if demo mode was on, so that hiding the options does not make the
            // session switch for nothing.
            m_defaults.setBoolean(VaultSession::demoModeEnabledKey.toString(), false);
            switchDemoMode(false);
        }
    }
    // Runs after every tap, not just the one that flips the state, because the hint counts down
    // with each.
    showDeveloperOptions();
}

bool GeneralSettingsTab::isDevUnlocked() const
{
    // With no stored value, or one that is not a flag, the options stay hidden.
    return m_defaults.boolean(devUnlockedKey.toString()).value_or(false);
}

void GeneralSettingsTab::showDeveloperOptions()
{
    const bool unlocked = isDevUnlocked();
    m_demoSection->setVisible(unlocked);
    // Read again even when the group is hidden, as tapVersion() may just have turned demo mode
    // off.
    m_demoToggle->setChecked(
        m_defaults.boolean(VaultSession::demoModeEnabledKey.toString()).value_or(false));
    m_tapHint->setText(tapHint(m_versionTaps, unlocked));
    // An empty hint is hidden, so that its label takes no room in the row's layout.
    m_tapHint->setVisible(!m_tapHint->text().isEmpty());
}

void GeneralSettingsTab::switchDemoMode(bool on)
{
    // Passes the switch on without saving it: both callers write the flag to the store before they
    // come here.
    m_session.switchDemoMode(on);
}

} // namespace Quorrel
