/*
 * Runs the first-run pages in one fixed-size widget: a title with progress dots, the content of
 * one step, and a footer with the back and primary buttons. `m_step` is the only record of the
 * position; `goBack()` and `advance()` change it and then call `redraw()`, which throws the step's
 * widgets away and builds new ones. Changes in the session, the theme and, on the daily-note step,
 * the stored settings end in the same `redraw()`. A step's widgets therefore hold no state of
 * their own: choices live in the session or, for task detection, in two members until `advance()`
 * hands them over.
 */
#include "setup/onboardingview.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/vaultsession.h"
#include "hotkeys/hotkeyservice.h"
#include "platform/files/settingsstore.h"
#include "setup/setupstyle.h"
#include "vault/access/folderaccessmanager.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// In device-independent pixels. The label and its pixmap share it, so a dot fills its label
// exactly.
constexpr int dotSize = 7;

QPixmap dotPixmap(const QColor &colour, qreal ratio)
{
    QPixmap pixmap(QSize(dotSize, dotSize) * ratio);
    // Has to come before the painter is opened, since the painter takes its scale from the pixmap.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so the corners around the circle must be cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, dotSize, dotSize));
    return pixmap;
}

// A rounded box of the secondary colour at a low opacity.
QFrame *tintedBox(const QString &objectName, qreal opacity, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, so the background does not spread to child widgets with other
    // names. The colour is written into the sheet as text, so a later palette change shows only
    // once the box is built anew.
    box->setStyleSheet(u"#%1 { background: %2; border-radius: 8px; }"_s.arg(objectName,
        ViewStyle::cssColor(
            ViewStyle::withOpacity(ViewStyle::secondary(box->palette()), opacity))));
    return box;
}

// A step's stack with its inset at the sides (24 above and below) and its spacing.
QVBoxLayout *stepLayout(QWidget *step, int sideInset, int spacing)
{
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(sideInset, 24, sideInset, 24);
    layout->setSpacing(spacing);
    return layout;
}

// The text is read as Markdown, so a caller that inserts a name or a key has to escape it first,
// as the daily-note step does.
QLabel *secondaryText(const QString &markdown, QWidget *parent)
{
    QLabel *label = SetupStyle::markdownLabel(markdown, parent);
    SetupStyle::setSize(label, SetupStyle::bodySize);
    SetupStyle::setSecondary(label);
    return label;
}

} // namespace

// Checks a raw number before it becomes a step. The range test relies on the steps having
// consecutive values from Welcome to Done, as do the plus and minus one in `advance()` and
// `goBack()`.
std::optional<OnboardingView::Step> OnboardingView::stepFromRawValue(int rawValue)
{
    if (rawValue < int(Step::Welcome) || rawValue > int(Step::Done))
        return std::nullopt;
    return Step(rawValue);
}

QString OnboardingView::title(Step step)
{
    switch (step) {
    case Step::Welcome:
        return u"Quorrel"_s;
    case Step::Permissions:
        return u"Grant access"_s;
    case Step::Vault:
        return u"Pick your vault"_s;
    case Step::Detection:
        return u"How should we detect tasks?"_s;
    case Step::DailyNote:
        return u"Where should quick-add land?"_s;
    case Step::Done:
        return u"You're set"_s;
    }
    // Reached only by a value that is none of the steps; the switch has no default, so a compiler
    // can warn when a new step has no title.
    return QString();
}

// Only the first and last steps have their own wording; a step added between them gets "Continue"
// without a change here.
QString OnboardingView::primaryButtonTitle(Step step)
{
    switch (step) {
    case Step::Welcome:
        return u"Get started"_s;
    case Step::Done:
        return u"Open the app"_s;
    default:
        return u"Continue"_s;
    }
}

// Chooses what stands below the configuration row. Vaults that wait for a grant win over
// everything: (true, 2) gives the vault rows, (true, 0) nothing, and (false, 0) the summary. The
// summary thus appears only when no grant at all is outstanding.
OnboardingView::PermissionsContent OnboardingView::permissionsContent(
    bool needsConfigPermission, qsizetype vaultsNeedingPermissionCount)
{
    if (vaultsNeedingPermissionCount > 0)
        return PermissionsContent::VaultRows;
    return needsConfigPermission ? PermissionsContent::Nothing : PermissionsContent::Summary;
}

OnboardingView::OriginLine OnboardingView::originLine(DailyNoteResolver::Source::Origin origin)
{
    using Origin = DailyNoteResolver::Source::Origin;
    switch (origin) {
    case Origin::ObsidianConfig:
        return { u"checkmark.circle.fill"_s, true,
            u"From your Obsidian Daily Notes plugin config"_s };
    case Origin::AppOverride:
        return { u"info.circle"_s, false, u"From your Quorrel override"_s };
    // Leaves the switch for the shared return below, which also answers for a value outside the
    // enumeration.
    case Origin::Fallback:
        break;
    }
    return { u"info.circle"_s, false, u"Default — vault root + yyyy-MM-dd"_s };
}

// A flag that was never stored counts as not complete, so a fresh settings store leads to the
// first run.
bool OnboardingView::isFirstRunComplete(const SettingsStore &defaults)
{
    return defaults.boolean(firstRunCompleteKey.toString()).value_or(false);
}

// Builds the parts that stay for the whole run, draws the first step and only then connects the
// signals. The session, appearance and settings are used for as long as the view lives and must
// outlive it; `hotkeys` may be null, in which case the default quick-add shortcut is shown.
OnboardingView::OnboardingView(VaultSession &session, Appearance &appearance,
    SettingsStore &defaults, HotkeyService *hotkeys, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_appearance(appearance)
    , m_defaults(defaults)
    , m_hotkeys(hotkeys)
{
    setObjectName(u"onboardingView"_s);
    setWindowTitle(u"Welcome to Quorrel"_s);
    setFixedSize(540, 480);
    setAutoFillBackground(true);

    m_title = new QLabel(this);
    m_title->setObjectName(u"onboardingTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    SetupStyle::setSize(m_title, SetupStyle::title2Size, true);
    m_title->setAlignment(Qt::AlignCenter);
    auto *dots = new QHBoxLayout;
    dots->setSpacing(6);
    dots->addStretch();
    // `redraw()` finds a dot by `int(step)`, so `allSteps` has to list the steps in the order of
    // their values, starting at 0.
    for (Step step : allSteps) {
        auto *dot = new QLabel(this);
        dot->setObjectName(u"progressDot%1"_s.arg(int(step)));
        dot->setFixedSize(dotSize, dotSize);
        dots->addWidget(dot);
        m_dots.append(dot);
    }
    dots->addStretch();
    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 24, 0, 16);
    header->setSpacing(8);
    header->addWidget(m_title);
    header->addLayout(dots);

    m_back = new QPushButton(u"Back"_s, this);
    m_back->setObjectName(u"backButton"_s);
    // In a dialog an auto-default button becomes the default once it has focus, and Return would
    // then go back instead of forward. The buttons inside the steps switch it off for the same
    // reason.
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, &OnboardingView::goBack);
    m_primary = new QPushButton(this);
    m_primary->setObjectName(u"primaryButton"_s);
    m_primary->setDefault(true);
    // The step is looked up at the time of the click, so this one connection serves every step.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_step == Step::Done)
            finish();
        else
            advance();
    });
    // Return takes the primary button also where no dialog gives it a default button.
    for (const int key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // Keeps the keys to the times when the focus is in this view or one of its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Goes through the button rather than calling `advance()`, so Return and a mouse click
        // take the same path, including `finish()` on the last step.
        connect(shortcut, &QShortcut::activated, m_primary, &QPushButton::click);
    }
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->addWidget(m_back);
    footer->addStretch();
    footer->addWidget(m_primary);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addLayout(header);
    // The two dividers are added side by side here; `redraw()` inserts the step between them.
    m_layout->addWidget(SetupStyle::divider(this));
    m_layout->addWidget(SetupStyle::divider(this));
    m_layout->addLayout(footer);

    redraw();
    // The loop needs all listed signals to have the same type, so a signal with other parameters
    // has to be connected separately.
    for (auto changed : { &VaultSession::vaultsChanged, &VaultSession::selectedVaultChanged,
             &VaultSession::vaultsNeedingPermissionChanged,
             &VaultSession::needsObsidianConfigPermissionChanged })
        connect(&m_session, changed, this, &OnboardingView::redraw);
    // The accent and the tints are baked into pixmaps and style sheets, so a theme change needs
    // the step rebuilt, not just repainted.
    connect(&m_appearance, &Appearance::themeChanged, this, &OnboardingView::redraw);
    // The daily-note step shows what is stored.
    connect(&m_defaults, &SettingsStore::valueChanged, this, [this] {
        if (m_step == Step::DailyNote)
            redraw();
    });
}

void OnboardingView::goBack()
{
    // Without this stop the step would take a value below the first one, for which there is no
    // dot, title or page.
    if (m_step == Step::Welcome)
        return;
    m_step = Step(int(m_step) - 1);
    redraw();
}

// Moves one step forward and, on leaving the detection step, hands its two choices to the session.
// Going back from that step hands over nothing, but the members keep the choices for the next
// visit.
void OnboardingView::advance()
{
    if (m_step == Step::Detection) {
        ParserSettings settings;
        settings.allowAlternateBullets = m_detectionAllowAlternates;
        settings.includeTodoTaggedLines = m_detectionIncludeTodoTags;
        m_session.setParserSettings(settings);
    }
    // On the last step the position stays and only the redraw happens, so the value cannot run
    // past Done.
    if (m_step != Step::Done)
        m_step = Step(int(m_step) + 1);
    redraw();
}

// Only stores the flag that `isFirstRunComplete()` reads. Nothing here closes or hides the view.
void OnboardingView::finish()
{
    m_defaults.setBoolean(firstRunCompleteKey.toString(), true);
}

// Brings the whole view in line with `m_step`, the session and the theme. It can run at any time
// and on the same step again, because the step is built from scratch; anything a step must
// remember across a call has to be kept outside its widgets.
void OnboardingView::redraw()
{
    m_title->setText(title(m_step));
    const QColor accent = SetupStyle::accent(m_appearance);
    const QColor grey = ViewStyle::withOpacity(ViewStyle::secondary(palette()), 0.3);
    for (Step step : allSteps) {
        QLabel *dot = m_dots.at(int(step));
        // The current step counts as reached, and going back turns the later dots grey again.
        const bool reached = int(step) <= int(m_step);
        dot->setProperty("reached", reached);
        // The ratio is read at each redraw, so the dots fit the screen the view is on at that
        // moment.
        dot->setPixmap(dotPixmap(reached ? accent : grey, devicePixelRatioF()));
    }
    m_back->setVisible(m_step != Step::Welcome);
    m_primary->setText(primaryButtonTitle(m_step));

    // The old step goes later: one of its buttons may be what changed the state.
    if (m_content) {
        // The old step lives on until control returns to the event loop, so it is hidden and taken
        // out of the layout now; otherwise it would stay visible together with the new one.
        m_content->hide();
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = makeStep();
    // The header is item 0 and the first divider item 1, so index 2 puts the step between the
    // dividers. An item added above them shifts this number. The stretch of 1 gives the step all
    // the height that is left.
    m_layout->insertWidget(2, m_content, 1);
}

// Builds the current step and wraps it in a frame that centres it vertically. The frame is what
// `redraw()` keeps and later deletes, and the step goes with it as its child.
QWidget *OnboardingView::makeStep()
{
    // Stays null if no case matches, and the code below the switch uses it without a check, so
    // each new step needs a case here.
    QWidget *content = nullptr;
    switch (m_step) {
    case Step::Welcome:
        content = makeWelcome();
        break;
    case Step::Permissions:
        content = makePermissions();
        break;
    case Step::Vault:
        content = makeVault();
        break;
    case Step::Detection:
        content = makeDetection();
        break;
    case Step::DailyNote:
        content = makeDailyNote();
        break;
    case Step::Done:
        content = makeDone();
        break;
    }
    content->setObjectName(u"onboardingStep%1"_s.arg(int(m_step)));
    // The step's stack sits centred in all the room there is.
    auto *frame = new QWidget(this);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    // The step was created without a parent; adding it to the frame's layout gives it one, and
    // with it an owner.
    layout->addWidget(content);
    layout->addStretch();
    return frame;
}

QWidget *OnboardingView::makeWelcome()
{
    auto *step = new QWidget;
    // No side inset here, so the lead line can use the full width; the body text brings its own
    // margins of 24.
    QVBoxLayout *layout = stepLayout(step, 0, 16);
    layout->addWidget(
        SetupStyle::symbol(u"checklist"_s, SetupStyle::accent(m_appearance), 56, step), 0,
        Qt::AlignHCenter);
    QLabel *lead
        = SetupStyle::markdownLabel(u"A native Linux to-do for your Obsidian vault."_s, step);
    SetupStyle::setSize(lead, SetupStyle::title3Size);
    lead->setAlignment(Qt::AlignCenter);
    layout->addWidget(lead);
    QLabel *body
        = secondaryText(u"Each `.md` file with tasks becomes a list. Tasks-plugin metadata "
                        u"(📅 due, ⏫ priority, 🔁 recurrence) is read and editable here "
                        u"without leaving the app."_s,
            step);
    body->setAlignment(Qt::AlignCenter);
    body->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(body);
    return step;
}

// Builds a row with an icon, two texts and, while access is not granted, a button that runs
// `grant`. For a granted row `grant` is never connected, so it may be anything.
QWidget *OnboardingView::permissionRow(const QString &title, const QString &description,
    bool granted, const QString &objectName, std::function<void()> grant, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *icon = granted
        ? SetupStyle::symbol(u"checkmark.circle.fill"_s, SetupStyle::green(this), 18, row)
        : SetupStyle::symbol(u"lock.shield"_s, SetupStyle::accent(m_appearance), 18, row);
    icon->setObjectName(granted ? u"grantedIcon"_s : u"lockIcon"_s);
    auto *iconBox = new QWidget(row);
    // The two symbols can differ in width; the fixed box keeps the texts of all rows starting at
    // the same place.
    iconBox->setFixedWidth(24);
    auto *iconLayout = new QVBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(iconBox, 0, Qt::AlignTop);

    layout->addLayout(
        SetupStyle::rowTexts(title, u"rowTitle"_s, description, u"rowDescription"_s, row), 1);
    if (!granted) {
        auto *button = new QPushButton(u"Grant"_s, row);
        button->setObjectName(u"grantButton"_s);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, std::move(grant));
        layout->addWidget(button, 0, Qt::AlignTop);
    }
    return row;
}

// Shows the configuration row in either state, then what `permissionsContent()` chooses. The grant
// buttons only call the session; the row changes when the session's signals bring a redraw.
QWidget *OnboardingView::makePermissions()
{
    auto *step = new QWidget;
    QVBoxLayout *layout = stepLayout(step, 24, 16);
    layout->addWidget(secondaryText(u"We need read/write access to your Obsidian config and vault "
                                    u"folder. Standard folder picker — no network calls, no "
                                    u"telemetry."_s,
        step));

    QFrame *box = tintedBox(u"permissionsBox"_s, 0.08, step);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);
    const bool needsConfig = m_session.needsObsidianConfigPermission();
    rows->addWidget(permissionRow(
        u"Obsidian configuration"_s,
        u"Reads `"_s + SetupStyle::displayPath(configFilePath()) + u"` to detect your vaults."_s,
        !needsConfig, u"configRow"_s, [this] { grantConfigAccess(); }, box));
    switch (permissionsContent(needsConfig, m_session.vaultsNeedingPermission().size())) {
    case PermissionsContent::VaultRows:
        for (const VaultPermissionEntry &entry : m_session.vaultsNeedingPermission()) {
            // The button's action captures the entry by value, because the loop variable is a
            // reference into the session's list, which may have changed by the time of the click.
            QWidget *row = permissionRow(
                u"Vault: "_s + entry.name, entry.path.toLocalFile(), false, u"vaultGrantRow"_s,
                [this, entry] { m_session.completeVaultAccessGrant(entry); }, box);
            // The vault rows share one object name, so the id is what tells them apart.
            row->setProperty("vaultId", entry.id);
            rows->addWidget(row);
        }
        break;
    case PermissionsContent::Summary: {
        auto *summary = new QWidget(box);
        summary->setObjectName(u"vaultSummary"_s);
        auto *line = new QHBoxLayout(summary);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(
            SetupStyle::symbol(u"checkmark.circle.fill"_s, SetupStyle::green(this), 16, summary));
        // Counts all vaults of the session. That is right as "accessible" because this case is
        // chosen only when none of them waits for a grant; with no vaults it reads 0.
        QLabel *count = SetupStyle::markdownLabel(
            u"%1 vault(s) accessible"_s.arg(m_session.vaults().size()), summary);
        count->setObjectName(u"vaultSummaryCount"_s);
        line->addWidget(count, 1);
        rows->addWidget(summary);
        break;
    }
    // The configuration is not readable yet and no vault waits, so the count would say nothing
    // useful and the configuration row stands alone.
    case PermissionsContent::Nothing:
        break;
    }
    layout->addWidget(box);
    return step;
}

// Shows one vault with either the selected mark or a "Use" button, never both. The match is by id,
// so two vaults with the same name stay distinct.
QWidget *OnboardingView::vaultRow(const Vault &vault, QWidget *parent)
{
    QFrame *row = tintedBox(u"vaultRow"_s, 0.06, parent);
    row->setProperty("vaultId", vault.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(SetupStyle::symbol(u"folder"_s, ViewStyle::primary(palette()), 16, row), 0,
        Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    QLabel *name = SetupStyle::plainLabel(vault.name, row);
    SetupStyle::setSize(name, SetupStyle::headlineSize, true);
    texts->addWidget(name);
    texts->addWidget(
        SetupStyle::pathLabel(vault.path.toLocalFile(), SetupStyle::captionSize, 340, row));
    layout->addLayout(texts, 1);
    const std::optional<Vault> &selected = m_session.selectedVault();
    if (selected && selected->id == vault.id) {
        QLabel *mark
            = SetupStyle::symbol(u"checkmark.circle.fill"_s, SetupStyle::green(this), 16, row);
        mark->setObjectName(u"selectedMark"_s);
        layout->addWidget(mark, 0, Qt::AlignVCenter);
    } else {
        auto *use = new QPushButton(u"Use"_s, row);
        use->setObjectName(u"useVaultButton"_s);
        use->setAutoDefault(false);
        // Captures a copy of the vault, since the reference points into a list that the session
        // may change before the click. The mark moves when `selectedVaultChanged` brings a redraw.
        connect(use, &QPushButton::clicked, this, [this, vault] { m_session.selectVault(vault); });
        layout->addWidget(use, 0, Qt::AlignVCenter);
    }
    return row;
}

// Lists the vaults, or offers the folder chooser when there are none. Choosing is not enforced:
// the primary button works without a selected vault, which is why the daily-note step has to cope
// with none.
QWidget *OnboardingView::makeVault()
{
    auto *step = new QWidget;
    QVBoxLayout *layout = stepLayout(step, 24, 12);
    if (m_session.vaults().isEmpty()) {
        layout->addWidget(
            secondaryText(u"No vaults detected yet. You can grant access manually:"_s, step));
        auto *choose = new QPushButton(u"Choose a folder…"_s, step);
        choose->setObjectName(u"chooseFolderButton"_s);
        choose->setAutoDefault(false);
        connect(choose, &QPushButton::clicked, this, &OnboardingView::chooseFolder);
        layout->addWidget(choose, 0, Qt::AlignLeft);
        return step;
    }
    layout->addWidget(secondaryText(
        u"Your default list landing vault. You can switch from the vault menu at the top of "
        u"the sidebar at any time."_s,
        step));
    for (const Vault &vault : m_session.vaults())
        layout->addWidget(vaultRow(vault, step));
    return step;
}

// The check boxes write straight into two members of the view, and the session hears of them only
// in `advance()`. A redraw in the middle of this step loses nothing, as the new boxes start from
// those members.
QWidget *OnboardingView::makeDetection()
{
    auto *step = new QWidget;
    QVBoxLayout *layout = stepLayout(step, 24, 16);
    layout->addWidget(secondaryText(
        u"By default we follow the **Obsidian Tasks plugin** format: `- [ ]` checkboxes with "
        u"optional `📅`/`⏫`/`🔁` metadata. Expand below if you also want:"_s,
        step));
    const auto addToggle = [this, step, layout](const QString &objectName, const QString &label,
                               const QString &detail, bool *value) {
        auto *check = new QCheckBox(step);
        check->setObjectName(objectName);
        // Set before the signal is connected, so filling in the box does not count as a user's
        // change.
        check->setChecked(*value);
        check->setAccessibleName(QString(label).remove(u'`'));
        // `value` has to point at something that outlives the box; both callers pass a member of
        // this view.
        connect(check, &QCheckBox::toggled, this, [value](bool on) { *value = on; });
        QLabel *title = SetupStyle::markdownLabel(label, step);
        SetupStyle::setSize(title, SetupStyle::bodySize);
        title->setBuddy(check);
        QLabel *caption = SetupStyle::caption(detail, step);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(title);
        texts->addWidget(caption);
        auto *row = new QHBoxLayout;
        row->addWidget(check, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        layout->addLayout(row);
    };
    addToggle(u"detectionAlternatesToggle"_s, u"Recognise `* [ ]` and `+ [ ]` markers"_s,
        u"Some users mix bullet styles in the same vault."_s, &m_detectionAllowAlternates);
    addToggle(u"detectionTodoTagsToggle"_s, u"Treat `#todo` tagged lines as tasks"_s,
        u"Picks up lines like `#todo refactor parser` even without a checkbox."_s,
        &m_detectionIncludeTodoTags);
    return step;
}

// Shows where quick-add would write today for the selected vault and which setting decided it. It
// reads the state at build time, so the signals connected in the constructor rebuild it when the
// vault or a stored setting changes.
QWidget *OnboardingView::makeDailyNote()
{
    auto *step = new QWidget;
    QVBoxLayout *layout = stepLayout(step, 24, 12);
    const std::optional<Vault> &vault = m_session.selectedVault();
    if (!vault) {
        QLabel *hint
            = secondaryText(u"Pick a vault first to set up the daily-note destination."_s, step);
        hint->setObjectName(u"dailyNoteHint"_s);
        layout->addWidget(hint);
        return step;
    }
    // Both values go in with a single `arg` call, which replaces the markers in one pass; a vault
    // whose name contains "%1" is therefore left as it is. The name is escaped because the text is
    // Markdown.
    QLabel *lead
        = secondaryText(u"Quick-add (%1 from any app) appends to today's daily note. "
                        u"We resolved this for **%2**:"_s.arg(SetupStyle::codeSpan(quickAddText()),
                            SetupStyle::escapeMarkdown(vault->name)),
            step);
    lead->setObjectName(u"dailyNoteLead"_s);
    layout->addWidget(lead);

    // Resolved once and used for both the path and the origin line, so the two cannot disagree.
    const DailyNoteResolver::Source source = m_session.dailyNoteSource(*vault);
    const std::optional<QUrl> url
        = DailyNoteResolver::dailyNoteURL(*vault, source, m_session.dateContext());
    QFrame *box = tintedBox(u"dailyNoteBox"_s, 0.08, step);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(6);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(SetupStyle::symbol(u"calendar"_s, ViewStyle::primary(palette()), 14, box), 0,
        Qt::AlignVCenter);
    // With no resolved address the path stays empty, while the box and the origin line are still
    // shown.
    QLabel *path = SetupStyle::plainLabel(url ? url->toLocalFile() : QString(), box);
    path->setObjectName(u"dailyNotePath"_s);
    QFont mono = ViewStyle::font(SetupStyle::calloutSize);
    // The hint lets Qt fall back to another fixed-width font when the family set below is not
    // found.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(u"monospace"_s);
    path->setFont(mono);
    pathRow->addWidget(path, 1);
    rows->addLayout(pathRow);

    const OriginLine origin = originLine(source.origin);
    auto *originRow = new QHBoxLayout;
    QLabel *icon = SetupStyle::symbol(origin.symbol,
        origin.green ? SetupStyle::green(this) : ViewStyle::secondary(palette()), 12, box);
    icon->setObjectName(u"originIcon"_s);
    originRow->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel *originText = SetupStyle::plainLabel(origin.text, box);
    originText->setObjectName(u"originText"_s);
    SetupStyle::setSize(originText, SetupStyle::captionSize);
    SetupStyle::setSecondary(originText);
    originRow->addWidget(originText, 1);
    rows->addLayout(originRow);
    layout->addWidget(box);
    layout->addWidget(SetupStyle::caption(
        u"You can override the folder + filename format under Settings → Vault."_s, step));
    return step;
}

QWidget *OnboardingView::makeDone()
{
    auto *step = new QWidget;
    QVBoxLayout *layout = stepLayout(step, 24, 16);
    layout->addWidget(
        SetupStyle::symbol(u"checkmark.seal.fill"_s, SetupStyle::green(this), 56, step), 0,
        Qt::AlignHCenter);
    QLabel *lead = SetupStyle::markdownLabel(u"All set."_s, step);
    SetupStyle::setSize(lead, SetupStyle::title3Size);
    lead->setAlignment(Qt::AlignCenter);
    layout->addWidget(lead);
    // Built here from Ctrl and P rather than looked up, unlike the quick-add keys, so the text has
    // to be changed by hand if the jump shortcut does.
    const QString jump = QKeySequence(Qt::CTRL | Qt::Key_P).toString(QKeySequence::NativeText);
    QLabel *body = secondaryText(
        u"Drag tasks between lists in the sidebar, hit %1 to "
        u"fuzzy-jump, and %2 from any app to capture into today's "
        u"note."_s.arg(SetupStyle::codeSpan(jump), SetupStyle::codeSpan(quickAddText())),
        step);
    body->setObjectName(u"doneText"_s);
    body->setAlignment(Qt::AlignCenter);
    body->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(body);
    return step;
}

void OnboardingView::grantConfigAccess()
{
    m_session.grantConfigAccess();
}

void OnboardingView::chooseFolder()
{
    m_session.addVaultManually();
}

// Gives the quick-add keys as text for the user. The default combination is used when there is no
// hotkey service, and also when the service reports an empty combination (0), so the sentences
// that contain it never have a gap.
QString OnboardingView::quickAddText() const
{
    const HotkeyService::Shortcut quickAdd = HotkeyService::quickAdd();
    QKeyCombination combination = quickAdd.defaultCombination;
    if (m_hotkeys && m_hotkeys->combination(quickAdd.name).toCombined() != 0)
        combination = m_hotkeys->combination(quickAdd.name);
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

// Gives the path to show in the configuration row: the file that can be read, if there is one,
// else the place where it is expected. A prompt folder of "/a/b" gives "/a/b/obsidian.json". The
// result is only displayed here, and nothing checks that the file exists.
QString OnboardingView::configFilePath() const
{
    const VaultSession &session = m_session;
    if (const std::optional<QString> readable = session.readableConfigPath())
        return *readable;
    return session.configFolderForPrompt() + u"/obsidian.json"_s;
}

} // namespace Quorrel
