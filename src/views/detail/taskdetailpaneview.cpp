/*
 * Shows one task as a form and turns clicks and typed text into edits of its note. State runs in a
 * circle: `setTask` brings the parsed task, `refresh` rebuilds chips and rows from `m_task`, a
 * click requests an edit, and the form shows the result when the task comes back. The title and
 * notes are drafts instead: `m_loadedTitle` and `m_loadedNotes` tell whether the user typed,
 * `m_titleOrigin` under which title. Star, status, date and priority clicks call `commitTitle`
 * before they read `editTarget`, because a new title changes the line the next edit has to find.
 */
#include "views/detail/taskdetailpaneview.h"

#include <functional>

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/listqueries.h"
#include "app/navigationclock.h"
#include "app/vaultsession.h"
#include "identity/identitytext.h"
#include "model/clock.h"
#include "model/taskwriter.h"
#include "vault/obsidian/obsidianlink.h"
#include "views/detail/daterow.h"
#include "views/detail/detailformparts.h"
#include "views/style/flowlayout.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/themedbackground.h"
#include "views/style/viewstyle.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// `name` goes into the chip's object name and `label` is what the user reads, so a label can be
// reworded without changing how the chip is looked up.
struct StatusOption {
    TaskStatus::Kind status;
    const char16_t *name;
    const char16_t *label;
    const char16_t *symbol;
};

// The chips appear in this order. A status kind missing here has no chip, and a task with that
// kind shows no chip as checked.
const StatusOption statusOptions[] = {
    { TaskStatus::open, u"open", u"Open", u"circle" },
    { TaskStatus::inProgress, u"inProgress", u"Doing", u"circle.lefthalf.filled" },
    { TaskStatus::done, u"done", u"Done", u"checkmark.circle.fill" },
    { TaskStatus::cancelled, u"cancelled", u"Cancelled", u"minus.circle.fill" },
    { TaskStatus::forwarded, u"forwarded", u"Forwarded", u"arrow.right.circle.fill" },
    { TaskStatus::scheduled, u"scheduled", u"Scheduled", u"clock.fill" },
    { TaskStatus::question, u"question", u"Question", u"questionmark.circle.fill" },
    { TaskStatus::important, u"important", u"Important", u"exclamationmark.circle.fill" },
};

// The switch has no default, so a compiler can warn about a level added without a name. The empty
// string covers a value outside the enum, and `priorityHelp` accepts it.
const char16_t *priorityName(Priority::Level level)
{
    switch (level) {
    case Priority::lowest:
        return u"lowest";
    case Priority::low:
        return u"low";
    case Priority::medium:
        return u"medium";
    case Priority::high:
        return u"high";
    case Priority::highest:
        return u"highest";
    }
    return u"";
}

// The chip's tooltip: its name, capitalised.
QString priorityHelp(Priority::Level level)
{
    QString help = QString::fromUtf16(priorityName(level));
    if (!help.isEmpty())
        help[0] = help[0].toUpper();
    return help;
}

// The commits undo this with a split at line breaks: "a" and "b" become "a\nb" and two lines
// again. An empty list does not survive the round trip, since an empty draft splits into one empty
// line; that is why the commits first ask whether the draft changed at all.
QString draftNotesOf(const TaskItem &task)
{
    return task.descriptionLines.join(u'\n');
}

// Strips spaces and tabs at both ends and no other white space: "  Call Bob\t" gives "Call Bob".
// For a blank draft `begin` runs up to `end`, the second loop does not start and the result is
// empty, which the callers take as nothing to write.
QString trimmedTitle(const QString &draft)
{
    qsizetype begin = 0;
    qsizetype end = draft.size();
    while (begin < end && (draft[begin] == u' ' || draft[begin] == u'\t'))
        ++begin;
    while (end > begin && (draft[end - 1] == u' ' || draft[end - 1] == u'\t'))
        --end;
    return draft.mid(begin, end - begin);
}

// The task as retitling it leaves it: its line rewritten the way the note's line will be, so
// that an edit requested before the note comes back finds the line.
TaskItem retitled(const TaskItem &task, const QString &title, const DateContext &date)
{
    TaskItem result = task;
    result.text = title;
    try {
        const QString line = u"- ["_s + task.status.character() + u"] "_s + task.rawText;
        result.rawText = IdentityText::checkboxBody(TaskWriter::setText(line, 0, title, date));
    } catch (const TaskWriter::WriteError &) {
        // The note's own rewrite fails alike, and reports it.
    }
    return result;
}

QString changedMessage(const TaskItem &task)
{
    return u"That task changed in "_s + task.sourceFile.fileName() + u'.';
}

} // namespace

// Builds the parts that last as long as the pane and leaves the chip, date, tag and subtask boxes
// empty for `refresh` to fill. `state` and `urls` are kept by reference and must outlive the pane;
// the task is copied. `m_clock` is made once and lent to the date rows of each rebuild, which hold
// a reference to it.
TaskDetailPaneView::TaskDetailPaneView(
    AppState &state, UrlOpener &urls, const TaskItem &task, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_urls(urls)
    , m_clock(std::make_unique<NavigationClock>(state.navigation()))
    , m_task(task)
{
    setObjectName(u"taskDetailPane"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *background = new ThemedBackground(ThemedBackground::Kind::canvas, this);
    background->setTheme(state.appearance().theme());
    connect(&state.appearance(), &Appearance::themeChanged, background,
        [background, &state] { background->setTheme(state.appearance().theme()); });
    outer->addWidget(background);
    auto *stack = new QVBoxLayout(background);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *scroll = new QScrollArea(background);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the content's width the same when the form outgrows the
    // viewport, so the title is not rewrapped by a bar that comes and goes.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(24, 16, 24, 16);
    sections->setSpacing(24);
    scroll->setWidget(content);
    stack->addWidget(scroll, 1);

    // Header: star, title, close.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_star = new QToolButton(content);
    m_star->setObjectName(u"starButton"_s);
    m_star->setAutoRaise(true);
    m_star->setFocusPolicy(Qt::NoFocus);
    m_star->setFixedSize(20, 20);
    m_star->setIconSize(QSize(16, 16));
    connect(m_star, &QToolButton::clicked, this, [this] {
        // Read before `commitTitle`, so the click reverses the star the user saw even if writing
        // the title brings in a new task. The star switches between highest and no priority: a
        // task at high goes to highest with the first click and to none with the second, not back
        // to high.
        const bool highest = m_task.priority && m_task.priority->level() == Priority::highest;
        commitTitle();
        m_state.edits().performEdit(editTarget().sourceFile,
            m_state.edits().setPriorityTransform(
                editTarget(), highest ? std::nullopt : std::optional<Priority>(Priority::highest)));
    });
    header->addWidget(m_star, 0, Qt::AlignTop);
    m_title = new QPlainTextEdit(content);
    m_title->setObjectName(u"titleField"_s);
    m_title->setPlaceholderText(u"Task"_s);
    m_title->setFont(ViewStyle::roundedFont(18, QFont::DemiBold));
    m_title->setFrameShape(QFrame::NoFrame);
    m_title->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_title->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_title->setTabChangesFocus(true);
    m_title->viewport()->setAutoFillBackground(false);
    // Escape, Enter, focus changes and width changes of this field are handled in `eventFilter`,
    // as are the notes editor's Escape and focus changes.
    m_title->installEventFilter(this);
    connect(m_title, &QPlainTextEdit::textChanged, this, &TaskDetailPaneView::fitTitleHeight);
    header->addWidget(m_title, 1);
    auto *close = new QToolButton(content);
    close->setObjectName(u"closeButton"_s);
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(u"Close details"_s);
    close->setFixedSize(22, 22);
    close->setIcon(Symbols::icon(u"xmark"_s, ViewStyle::secondary(palette())));
    close->setIconSize(QSize(11, 11));
    connect(close, &QToolButton::clicked, this, &TaskDetailPaneView::close);
    header->addWidget(close, 0, Qt::AlignTop);
    sections->addLayout(header);

    m_statusBox = new QWidget(content);
    m_statusBox->setObjectName(u"statusChips"_s);
    // No pointer to this layout is kept: `clearBox` and `rebuildStatus` reach it through the box's
    // `layout()`, so the box must always have one. The same holds for the other boxes that are
    // rebuilt.
    new FlowLayout(6, 6, m_statusBox);
    sections->addWidget(DetailFormParts::section(u"STATUS"_s, m_statusBox, content));

    m_dateBox = new QWidget(content);
    m_dateBox->setObjectName(u"dateSection"_s);
    auto *dateLayout = new QVBoxLayout(m_dateBox);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->setSpacing(0);
    sections->addWidget(m_dateBox);

    m_priorityBox = new QWidget(content);
    m_priorityBox->setObjectName(u"priorityChips"_s);
    auto *priorityLayout = new QHBoxLayout(m_priorityBox);
    priorityLayout->setContentsMargins(0, 0, 0, 0);
    priorityLayout->setSpacing(4);
    sections->addWidget(DetailFormParts::section(u"PRIORITY"_s, m_priorityBox, content));

    m_tagsBox = new QWidget(content);
    auto *tagsLayout = new QHBoxLayout(m_tagsBox);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    tagsLayout->setSpacing(6);
    m_tagsSection = DetailFormParts::section(u"TAGS"_s, m_tagsBox, content);
    m_tagsSection->setObjectName(u"tagsSection"_s);
    sections->addWidget(m_tagsSection);

    auto *notesFrame = new QFrame(content);
    notesFrame->setObjectName(u"notesFrame"_s);
    auto *notesLayout = new QGridLayout(notesFrame);
    notesLayout->setContentsMargins(8, 8, 8, 8);
    m_notes = new QPlainTextEdit(notesFrame);
    m_notes->setObjectName(u"notesEditor"_s);
    m_notes->setFont(ViewStyle::font(13));
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->setMinimumHeight(64);
    m_notes->setTabChangesFocus(true);
    m_notes->viewport()->setAutoFillBackground(false);
    m_notes->installEventFilter(this);
    notesLayout->addWidget(m_notes, 0, 0);
    m_notesPlaceholder = new QLabel(u"Add notes…"_s, notesFrame);
    m_notesPlaceholder->setObjectName(u"notesPlaceholder"_s);
    m_notesPlaceholder->setFont(ViewStyle::font(13));
    m_notesPlaceholder->setContentsMargins(6, 6, 6, 6);
    // The placeholder shares a grid cell with the editor and lies over it. Without this attribute
    // a click on the words would stop at the label and not put the cursor into the editor.
    m_notesPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    ViewStyle::setForeground(m_notesPlaceholder, ViewStyle::tertiary(palette()));
    notesLayout->addWidget(m_notesPlaceholder, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    // Covers text set by `loadNotes` as well as typing. While the editor has the focus the
    // placeholder stays hidden even when the last character is deleted.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        m_notesPlaceholder->setVisible(m_notes->toPlainText().isEmpty() && !m_notes->hasFocus());
    });
    sections->addWidget(DetailFormParts::section(u"NOTES"_s, notesFrame, content));

    m_subtasksBox = new QWidget(content);
    auto *subtasksLayout = new QVBoxLayout(m_subtasksBox);
    subtasksLayout->setContentsMargins(0, 0, 0, 0);
    subtasksLayout->setSpacing(2);
    m_subtasksSection = DetailFormParts::section(u"SUBTASKS"_s, m_subtasksBox, content);
    m_subtasksSection->setObjectName(u"subtasksSection"_s);
    sections->addWidget(m_subtasksSection);
    sections->addStretch(1);

    // Divider and footer belong to the outer stack, not to the scrolled content, so the button
    // stays in view however long the form is.
    auto *divider = new QFrame(background);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    ViewStyle::setForeground(divider, ViewStyle::separator(palette()));
    stack->addWidget(divider);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    m_open = new QPushButton(u"Open in Obsidian"_s, background);
    m_open->setObjectName(u"openInObsidianButton"_s);
    m_open->setFlat(true);
    m_open->setFocusPolicy(Qt::NoFocus);
    m_open->setFont(ViewStyle::roundedFont(12, QFont::Medium));
    m_open->setIcon(Symbols::icon(u"arrow.up.right.square"_s, ViewStyle::secondary(palette())));
    // With no vault selected the click does nothing: the test before `&&` also guards the
    // dereference. An error is shown just when the link could not be opened.
    connect(m_open, &QPushButton::clicked, this, [this] {
        const std::optional<Vault> &vault = m_state.session().selectedVault();
        if (vault && !ObsidianLink::openInObsidian(m_task, *vault, m_urls))
            m_state.edits().showError(ObsidianLink::notOpenedMessage());
    });
    footer->addWidget(m_open);
    footer->addStretch(1);
    stack->addLayout(footer);

    connect(&state.appearance(), &Appearance::themeChanged, this, &TaskDetailPaneView::refresh);
    connect(&state.session(), &VaultSession::selectedVaultChanged, this,
        [this] { m_open->setEnabled(m_state.session().selectedVault().has_value()); });
    // Comes last because it uses the boxes and buttons made above. It leaves the title and notes
    // empty: their text is loaded by the first show or by `setTask`, and until then
    // `m_hasInitialized` keeps the commits from taking the empty fields for drafts.
    refresh();
}

// Defined here, where `NavigationClock` is a complete type, as deleting it through the
// `unique_ptr` requires.
TaskDetailPaneView::~TaskDetailPaneView() = default;

// Loads the text on the first show at most. A pane that is hidden and shown again keeps what was
// typed in it.
void TaskDetailPaneView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_hasInitialized)
        loadDrafts();
}

// Takes the task to show, which may be the same one parsed again, the same one under a new id, or
// another one. With an unchanged id the text fields are left alone and the rest is redrawn. With a
// new id, unwritten drafts are kept or written first, and this has to be settled while `m_task`
// and `m_afterOwnEdit` still describe the former task.
void TaskDetailPaneView::setTask(const TaskItem &task)
{
    const bool idChanged = task.id != m_task.id;
    bool keepsDrafts = false;
    if (idChanged && m_hasInitialized && (titleChanged() || notesChanged())) {
        // The line that held the task may now hold another one: the task the drafts were
        // typed for is found by its text, never by its place.
        const std::optional<TaskItem> typedFor = publishedCopy(editTarget());
        // Found in the very place of the incoming task: it is the same task under a new id, so the
        // typing goes on undisturbed.
        if (typedFor && typedFor->sourceFile == task.sourceFile
            && typedFor->lineIndex == task.lineIndex) {
            keepsDrafts = true;
        } else if (typedFor) {
            commitPendingDrafts(*typedFor);
        } else {
            // Changed on disk or gone: nothing is written for the user now; a commit later
            // checks the title it started from against the note's.
            keepsDrafts = true;
        }
    }
    // Must precede `refresh` and the loading below, which read `m_task`. `m_afterOwnEdit`
    // describes the former task and would send the next edit to its line, so it goes when the id
    // changes.
    m_task = task;
    if (idChanged)
        m_afterOwnEdit.reset();
    refresh();
    // A pane not yet shown or loaded leaves the loading to `showEvent`.
    if (!idChanged || !(m_hasInitialized || isVisible()))
        return;
    if (!keepsDrafts) {
        loadDrafts();
        return;
    }
    // Each field is judged by itself: one nobody typed in takes the new task's text, one with a
    // draft keeps it.
    if (!titleChanged())
        loadTitle();
    if (!notesChanged())
        loadNotes();
}

// Looks for the task in the latest parsed tasks of its note, subtasks of any depth included, by
// raw text and indent. The line number plays no part, since lines added above would shift it.
// Returns a copy, which stays valid when the published tasks are replaced, or none when the note
// is not there.
std::optional<TaskItem> TaskDetailPaneView::publishedCopy(const TaskItem &task) const
{
    const auto note
        = m_state.navigation().tasksByFile().constFind(ListQueries::noteKey(task.sourceFile));
    if (note == m_state.navigation().tasksByFile().cend())
        return std::nullopt;
    std::optional<TaskItem> found;
    int count = 0;
    // A `std::function` rather than a plain lambda, because the search has to call itself for the
    // subtasks.
    const std::function<void(const QList<TaskItem> &)> search = [&](const QList<TaskItem> &tasks) {
        for (const TaskItem &candidate : tasks) {
            if (candidate.rawText == task.rawText && candidate.indentLevel == task.indentLevel) {
                found = candidate;
                ++count;
            }
            search(candidate.subtasks);
        }
    };
    search(*note);
    // Two equal lines at the same indent, such as "Call Bob" entered twice, cannot be told apart;
    // a count of 2 gives none, so that no draft is written to the wrong one.
    return count == 1 ? found : std::nullopt;
}

// Measured against what the field held after loading, not against the task. A title typed over and
// then typed back counts as unchanged.
bool TaskDetailPaneView::titleChanged() const
{
    return m_title->toPlainText() != m_loadedTitle;
}

bool TaskDetailPaneView::notesChanged() const
{
    return m_notes->toPlainText() != m_loadedNotes;
}

// Writes both drafts to `target`, which `setTask` and `commitChangedDrafts` have looked up in the
// note beforehand. Unlike `commitTitle` and `commitNotes` it shows no message when the title no
// longer fits.
void TaskDetailPaneView::commitPendingDrafts(const TaskItem &target)
{
    // Drafts typed for the task under another title are not written on the user's behalf.
    const bool fits = target.text == m_titleOrigin;
    // Notes first: their rewrite leaves the task's line as it is, which the title edit checks.
    const QString notes = m_notes->toPlainText();
    if (notes != m_loadedNotes && fits) {
        const QStringList lines = notes.split(u'\n');
        // Lines equal to those the note already has need no edit.
        if (lines != target.descriptionLines)
            m_state.edits().performEdit(
                target.sourceFile, m_state.edits().setDescriptionTransform(target, lines));
    }
    const QString title = m_title->toPlainText();
    const QString trimmed = trimmedTitle(title);
    // A blank title is not written, so clearing the field does not wipe the task's text.
    // Surrounding blanks alone make no edit either: "Call Bob " is trimmed to the title the task
    // already has.
    if (title != m_loadedTitle && !trimmed.isEmpty() && trimmed != target.text && fits) {
        m_state.edits().performEdit(
            target.sourceFile, m_state.edits().setTextTransform(target, trimmed));
        // The field's losing the focus next must not write it once more.
        m_titleOrigin = trimmed;
        // Matters after `commitChangedDrafts`, where the pane keeps its task and may edit it
        // again. When called from `setTask`, the value is dropped right afterwards because the id
        // has changed.
        m_afterOwnEdit = retitled(target, trimmed, m_state.navigation().dateContext());
    }
    // Set whether or not something was written: from here on neither draft counts as typed, and a
    // second call requests no edit.
    m_loadedTitle = title;
    m_loadedNotes = notes;
}

// `m_hasInitialized` is set last; from then on the commits take the fields' content seriously.
void TaskDetailPaneView::loadDrafts()
{
    loadTitle();
    loadNotes();
    m_hasInitialized = true;
}

// A field shows a carriage return or a no-break space of the note as a break or a space:
// what it was loaded with is taken back from the field, or the text as shown would differ from
// the note's and be written over it as a draft nobody typed.
void TaskDetailPaneView::loadTitle()
{
    // Taken from the task and not from the field, because it is later compared with a task's
    // `text`, whereas `m_loadedTitle` is compared with the field.
    m_titleOrigin = m_task.text;
    m_title->setPlainText(m_task.text);
    m_loadedTitle = m_title->toPlainText();
}

void TaskDetailPaneView::loadNotes()
{
    m_notes->setPlainText(draftNotesOf(m_task));
    m_loadedNotes = m_notes->toPlainText();
}

// Runs on Enter, on loss of focus, on closing and before the star, status, date and priority
// edits, often several times for one draft. Repeating it does no harm: after a write the field
// equals `m_loadedTitle` and `m_titleOrigin` is the trimmed title, so the next call returns early.
void TaskDetailPaneView::commitTitle()
{
    const QString trimmed = trimmedTitle(m_title->toPlainText());
    const TaskItem &target = editTarget();
    if (!m_hasInitialized || trimmed.isEmpty() || trimmed == target.text)
        return;
    // Reached with differing texts though nobody typed when the field shows the title differently:
    // a no-break space in the note reads back as a plain space. Without this test the mere loss of
    // focus would rewrite such a title.
    if (!titleChanged() && target.text == m_titleOrigin)
        return;
    if (target.text != m_titleOrigin) {
        // Another program retitled the task meanwhile: its title is not overwritten unseen.
        m_state.edits().showError(changedMessage(target));
        // The draft stays in the field, so what the user typed is not lost.
        return;
    }
    m_state.edits().performEdit(
        target.sourceFile, m_state.edits().setTextTransform(target, trimmed));
    // Written now: a later reload must not write it a second time, and the next edit is made
    // for the retitled line.
    m_loadedTitle = m_title->toPlainText();
    m_titleOrigin = trimmed;
    m_afterOwnEdit = retitled(target, trimmed, m_state.navigation().dateContext());
}

// Runs when the notes editor loses the focus. As with the title, the draft is written just if it
// was changed and the task still has the title it was typed under.
void TaskDetailPaneView::commitNotes()
{
    if (!m_hasInitialized)
        return;
    if (!notesChanged())
        return;
    const QString draft = m_notes->toPlainText();
    const QStringList lines = draft.split(u'\n');
    const TaskItem &target = editTarget();
    // The note may meanwhile have got the very same lines from elsewhere, and then there is
    // nothing to write.
    if (lines == target.descriptionLines)
        return;
    if (draft != m_loadedNotes && target.text != m_titleOrigin) {
        // Typed for the task under its old title: the line shown now may be another task.
        m_state.edits().showError(changedMessage(target));
        // `m_loadedNotes` is left as it was, so the refused draft still counts as changed and is
        // tried again at the next loss of focus.
        return;
    }
    m_state.edits().performEdit(
        target.sourceFile, m_state.edits().setDescriptionTransform(target, lines));
    m_loadedNotes = draft;
}

// Writes what is still typed without waiting for the fields to lose the focus. If the note has no
// single matching line, `editTarget` itself is used, and `commitPendingDrafts` still compares its
// title with `m_titleOrigin`.
void TaskDetailPaneView::commitChangedDrafts()
{
    // Another program may have moved the task since it was shown: the drafts go to where its
    // line is now.
    if (m_hasInitialized)
        commitPendingDrafts(publishedCopy(editTarget()).value_or(editTarget()));
}

// The title is written first, while the pane still has its task selected. A loss of focus caused
// by the closing then finds the title already written.
void TaskDetailPaneView::close()
{
    commitTitle();
    m_state.setSelectedTaskRef(std::nullopt);
    Q_EMIT closed();
}

// Keys arrive here when the focused child has not used them; the two text fields are dealt with
// earlier, in `eventFilter`.
void TaskDetailPaneView::keyPressEvent(QKeyEvent *event)
{
    // Escape closes from anywhere in the editor, not only from its text fields.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true keeps a key from the field. Focus and resize events are acted on and then passed
// along, because the editor needs them for its cursor and its layout.
bool TaskDetailPaneView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title || watched == m_notes) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                close();
                return true;
            }
            // Enter writes the title instead of breaking the line, on the keypad too and with any
            // modifier, since a task's title is one line of its note. In the notes Enter passes
            // through and starts a new line.
            if (watched == m_title
                && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                commitTitle();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Qt also sends this event when the window is deactivated, so switching to another
            // program writes the draft as well.
            if (watched == m_title) {
                commitTitle();
            } else {
                // The focus is just leaving, so the text alone decides here.
                m_notesPlaceholder->setVisible(m_notes->toPlainText().isEmpty());
                commitNotes();
            }
        } else if (event->type() == QEvent::FocusIn && watched == m_notes) {
            m_notesPlaceholder->hide();
        } else if (event->type() == QEvent::Resize && watched == m_title
            && static_cast<QResizeEvent *>(event)->oldSize().width() != m_title->width()) {
            // A new width rewraps the title once the edit has taken it in; the heights the fit
            // itself sets change no line.
            QTimer::singleShot(0, this, &TaskDetailPaneView::fitTitleHeight);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TaskDetailPaneView::fitTitleHeight()
{
    // The edit lays its blocks out lazily: right after new text or a new width their lines
    // are stale until laid out here. Up to four lines are shown; more scroll.
    constexpr int maxLines = 4;
    // Null if the document has another kind of layout; the lines are then measured as they stand.
    const auto *layout
        = qobject_cast<QPlainTextDocumentLayout *>(m_title->document()->documentLayout());
    qreal height = 0;
    int lines = 0;
    for (QTextBlock block = m_title->document()->begin(); block.isValid() && lines < maxLines;
         block = block.next()) {
        if (layout)
            layout->ensureBlockLayout(block);
        const QTextLayout *text = block.layout();
        // Wrapped lines count like separate ones, and the limit holds across blocks. With a first
        // block of three lines and a second of two, three lines and then one are added, and both
        // loops stop at 4.
        for (int i = 0; text && i < text->lineCount() && lines < maxLines; ++i, ++lines)
            height += text->lineAt(i).height();
    }
    // Nothing laid out yet still gets the height of one line, so the field does not collapse.
    if (lines == 0)
        height = QFontMetricsF(m_title->font()).lineSpacing();
    // The edit scrolls once its lines exceed the viewport less one margin and one pixel.
    const qreal margin = m_title->document()->documentMargin();
    // With two lines of 22.4 and a margin of 4 this is 44.8 + 8 = 52.8, rounded up to 53, plus 1:
    // 54. Less one margin and one pixel that leaves 49, enough for the 44.8, so no scrolling
    // starts.
    m_title->setFixedHeight(qCeil(height + 2 * margin) + 1 + m_title->contentsMargins().top()
        + m_title->contentsMargins().bottom());
}

QColor TaskDetailPaneView::accent() const
{
    return ThemeColors::accent(m_state.appearance().theme());
}

// Redraws what comes from `m_task`, the theme and the palette. The text in the title and the notes
// is not touched, so a theme change in the middle of typing loses nothing.
void TaskDetailPaneView::refresh()
{
    refreshStar();
    rebuildStatus();
    rebuildDates();
    rebuildPriority();
    rebuildTags();
    rebuildSubtasks();
    // The notes editor's parent is the frame around it. The rule names that frame, so the rounded
    // background does not spread to the widgets inside.
    m_notes->parentWidget()->setStyleSheet(
        u"QFrame#notesFrame { border-radius: 10px; "
        u"background: %1; }"_s.arg(
            ViewStyle::cssColor(ViewStyle::withOpacity(ViewStyle::primary(palette()), 0.04))));
    m_notesPlaceholder->setVisible(m_notes->toPlainText().isEmpty() && !m_notes->hasFocus());
    m_open->setEnabled(m_state.session().selectedVault().has_value());
    fitTitleHeight();
}

void TaskDetailPaneView::refreshStar()
{
    const bool highest = m_task.priority && m_task.priority->level() == Priority::highest;
    m_star->setIcon(highest
            ? Symbols::icon(u"star.fill"_s, ViewStyle::named(ViewStyle::Named::yellow, palette()))
            : Symbols::icon(u"star"_s, ViewStyle::secondary(palette())));
    // An icon cannot be asked which symbol it shows; the property makes the star's state readable.
    m_star->setProperty("filled", highest);
}

// The chips are made anew each time, so their look and their handlers always stem from the same
// `m_task`.
void TaskDetailPaneView::rebuildStatus()
{
    DetailFormParts::clearBox(m_statusBox);
    const QColor primary = ViewStyle::primary(palette());
    for (const StatusOption &option : statusOptions) {
        const bool current = m_task.status.kind() == option.status;
        QPushButton *chip = DetailFormParts::plainButton(m_statusBox);
        chip->setObjectName(u"statusChip_"_s + QString::fromUtf16(option.name));
        chip->setText(QString::fromUtf16(option.label));
        chip->setCheckable(true);
        chip->setChecked(current);
        chip->setFont(ViewStyle::roundedFont(12, QFont::Medium));
        const QColor foreground = current ? accent() : primary;
        chip->setIcon(Symbols::icon(QString::fromUtf16(option.symbol), foreground));
        chip->setIconSize(QSize(11, 11));
        chip->setStyleSheet(
            u"QPushButton { border: none; border-radius: 12px; padding: 5px 10px; "
            u"background: %1; color: %2; }"_s.arg(
                ViewStyle::cssColor(current ? ViewStyle::withOpacity(accent(), 0.18)
                                            : ViewStyle::withOpacity(primary, 0.06)),
                ViewStyle::cssColor(foreground)));
        const TaskStatus status(option.status);
        connect(chip, &QPushButton::clicked, this, [this, chip, current, status] {
            // A click never flips the chip itself: only the re-parsed task decides.
            chip->setChecked(current);
            // Comes after the chip has been put back, since a rebuild deletes the chip, and before
            // `editTarget` is read, so that the status edit looks for the new title's line.
            commitTitle();
            m_state.edits().setStatus(editTarget(), status);
        });
        m_statusBox->layout()->addWidget(chip);
    }
}

void TaskDetailPaneView::setDate(DateField field, const std::optional<QDateTime> &date)
{
    // A title being typed is written first, like a click elsewhere in the editor would.
    commitTitle();
    const TaskItem &task = editTarget();
    // An empty `date` comes from a row's clear button and is passed on to the transform like any
    // other value.
    switch (field) {
    case DateField::due:
        m_state.edits().performEdit(task.sourceFile, m_state.edits().setDueTransform(task, date));
        break;
    case DateField::scheduled:
        m_state.edits().performEdit(
            task.sourceFile, m_state.edits().setScheduledTransform(task, date));
        break;
    case DateField::start:
        m_state.edits().performEdit(task.sourceFile, m_state.edits().setStartTransform(task, date));
        break;
    }
}

void TaskDetailPaneView::setDateInDays(DateField field, int days)
{
    // One context gives both today and the start of the day, so the two agree. With today 31
    // January, 1 day gives 1 February and 7 days give 7 February.
    const DateContext context = m_state.navigation().dateContext();
    setDate(field, context.startOfDay(context.today().addDays(days)));
}

// Has two forms. A task without any of the three dates gets one button with a menu of common
// choices. As soon as one date is set all three rows appear: with just a due date, that row shows
// a chip and the scheduled and start rows show "Add".
void TaskDetailPaneView::rebuildDates()
{
    DetailFormParts::clearBox(m_dateBox);
    QLayout *layout = m_dateBox->layout();
    if (!m_task.due && !m_task.scheduled && !m_task.start) {
        auto *add = new QToolButton(m_dateBox);
        add->setObjectName(u"addDateButton"_s);
        add->setText(u"Add date"_s);
        add->setIcon(Symbols::icon(u"calendar"_s, ViewStyle::primary(palette())));
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        add->setAutoRaise(true);
        add->setFocusPolicy(Qt::NoFocus);
        add->setFont(ViewStyle::roundedFont(13, QFont::Medium));
        // The button has no action of its own: a click opens the menu at once.
        add->setPopupMode(QToolButton::InstantPopup);
        add->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
        // A child of the button, so `clearBox` removes the menu along with it.
        auto *menu = new QMenu(add);
        menu->setObjectName(u"addDateMenu"_s);
        // Tomorrow and next week are calendar days, so a short or long day in between
        // never skips or repeats a date.
        menu->addAction(u"Due 📅 today"_s, this, [this] { setDateInDays(DateField::due, 0); });
        menu->addAction(u"Due 📅 tomorrow"_s, this, [this] { setDateInDays(DateField::due, 1); });
        menu->addAction(u"Due 📅 next week"_s, this, [this] { setDateInDays(DateField::due, 7); });
        menu->addSeparator();
        menu->addAction(
            u"Scheduled ⏳ today"_s, this, [this] { setDateInDays(DateField::scheduled, 0); });
        menu->addAction(
            u"Start 🛫 today"_s, this, [this] { setDateInDays(DateField::start, 0); });
        add->setMenu(menu);
        layout->addWidget(add);
        layout->setAlignment(add, Qt::AlignLeft);
        m_dateBox->setStyleSheet({});
        return;
    }
    struct Row {
        const char16_t *name;
        const char16_t *label;
        const char16_t *emoji;
        std::optional<QDateTime> date;
        DateField field;
    };
    const Row rows[] = {
        { u"dueRow", u"Due", u"📅", m_task.due, DateField::due },
        { u"scheduledRow", u"Scheduled", u"⏳", m_task.scheduled, DateField::scheduled },
        { u"startRow", u"Start", u"🛫", m_task.start, DateField::start },
    };
    bool first = true;
    for (const Row &row : rows) {
        // Lines go between rows, not around them: three rows get two.
        if (!first) {
            auto *divider = new QFrame(m_dateBox);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            ViewStyle::setForeground(divider, ViewStyle::separator(palette()));
            layout->addWidget(divider);
        }
        first = false;
        // Copied out so that the callback holds the value itself; `rows` is gone by the time a
        // date is picked.
        const DateField field = row.field;
        auto *dateRow = new DateRow(
            QString::fromUtf16(row.label), QString::fromUtf16(row.emoji), row.date,
            [this, field](std::optional<QDateTime> date) { setDate(field, date); }, *m_clock,
            m_dateBox);
        dateRow->setObjectName(QString::fromUtf16(row.name));
        // A new row starts with its default theme. Later theme changes need no connection here,
        // because `refresh` builds the rows again.
        dateRow->setTheme(m_state.appearance().theme());
        layout->addWidget(dateRow);
    }
}

void TaskDetailPaneView::rebuildPriority()
{
    DetailFormParts::clearBox(m_priorityBox);
    const QColor primary = ViewStyle::primary(palette());
    auto addChip = [&](const QString &name, const QString &help, std::optional<Priority> priority) {
        // Two empty optionals are equal, so the "none" chip is the selected one for a task without
        // a priority, and an empty one equals no level.
        const bool selected = m_task.priority == priority;
        QPushButton *chip = DetailFormParts::plainButton(m_priorityBox);
        chip->setObjectName(u"priorityChip_"_s + name);
        chip->setToolTip(help);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setFixedSize(32, 28);
        if (priority) {
            chip->setText(priority->emoji());
            chip->setFont(ViewStyle::font(13, QFont::Medium));
        } else {
            chip->setIcon(Symbols::icon(u"nosign"_s, ViewStyle::secondary(palette())));
            chip->setIconSize(QSize(12, 12));
        }
        // The unselected chip has a transparent border of the same width, so selecting it does not
        // shift its content.
        chip->setStyleSheet(
            u"QPushButton { border-radius: 7px; background: %1; border: 1px solid %2; }"_s.arg(
                ViewStyle::cssColor(selected ? ViewStyle::withOpacity(accent(), 0.2)
                                             : ViewStyle::withOpacity(primary, 0.05)),
                selected ? ViewStyle::cssColor(ViewStyle::withOpacity(accent(), 0.6))
                         : u"transparent"_s));
        // Sends the chip's own priority even if it is already selected; unlike the star, a second
        // click does not clear it. The "none" chip does that.
        connect(chip, &QPushButton::clicked, this, [this, chip, selected, priority] {
            chip->setChecked(selected);
            commitTitle();
            m_state.edits().performEdit(editTarget().sourceFile,
                m_state.edits().setPriorityTransform(editTarget(), priority));
        });
        m_priorityBox->layout()->addWidget(chip);
    };
    addChip(u"none"_s, u"No priority"_s, std::nullopt);
    for (const Priority::Level level : Priority::allCases())
        addChip(QString::fromUtf16(priorityName(level)), priorityHelp(level), Priority(level));
    // `addStretch` belongs to the box layout the constructor installed here, hence the cast. The
    // stretch is added on each rebuild because `clearBox` takes it out with the chips.
    static_cast<QHBoxLayout *>(m_priorityBox->layout())->addStretch(1);
}

void TaskDetailPaneView::rebuildTags()
{
    DetailFormParts::clearBox(m_tagsBox);
    // Hides the whole section, so no heading is left over an empty box.
    m_tagsSection->setVisible(!m_task.tags.isEmpty());
    const QColor primary = ViewStyle::primary(palette());
    for (const QString &tag : m_task.tags) {
        auto *chip = new QLabel(u"#"_s + tag, m_tagsBox);
        chip->setObjectName(u"tagChip"_s);
        chip->setFont(ViewStyle::roundedFont(11, QFont::Medium));
        chip->setStyleSheet(
            u"QLabel { border-radius: 9px; padding: 3px 8px; background: %1; color: %2; }"_s.arg(
                ViewStyle::cssColor(ViewStyle::withOpacity(primary, 0.08)),
                ViewStyle::cssColor(ViewStyle::secondary(palette()))));
        m_tagsBox->layout()->addWidget(chip);
    }
    static_cast<QHBoxLayout *>(m_tagsBox->layout())->addStretch(1);
}

// Lists the task's direct subtasks; those nested deeper get no row.
void TaskDetailPaneView::rebuildSubtasks()
{
    DetailFormParts::clearBox(m_subtasksBox);
    m_subtasksSection->setVisible(!m_task.subtasks.isEmpty());
    for (const TaskItem &subtask : m_task.subtasks) {
        const bool finished = subtask.status.isFinished();
        auto *row = new QWidget(m_subtasksBox);
        row->setObjectName(u"subtaskRow"_s);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(8);
        auto *check = new QToolButton(row);
        check->setObjectName(u"subtaskCheckbox"_s);
        check->setAutoRaise(true);
        check->setFocusPolicy(Qt::NoFocus);
        check->setCheckable(true);
        check->setChecked(finished);
        check->setIcon(finished ? Symbols::icon(u"checkmark.circle.fill"_s, accent())
                                : Symbols::icon(u"circle"_s, ViewStyle::secondary(palette())));
        check->setIconSize(QSize(14, 14));
        // Captures the subtask as a copy, since the loop's reference points into `m_task`, which
        // `setTask` replaces. The title draft is not committed first: this edit is for the
        // subtask's own line, and the click does not take the focus from the title.
        connect(check, &QToolButton::clicked, this, [this, check, finished, subtask] {
            check->setChecked(finished);
            m_state.edits().toggleCompletion(subtask);
        });
        layout->addWidget(check);
        auto *text = new QLabel(subtask.text, row);
        text->setObjectName(u"subtaskText"_s);
        QFont font = ViewStyle::roundedFont(13);
        font.setStrikeOut(finished);
        text->setFont(font);
        ViewStyle::setForeground(
            text, finished ? ViewStyle::secondary(palette()) : ViewStyle::primary(palette()));
        layout->addWidget(text);
        layout->addStretch(1);
        m_subtasksBox->layout()->addWidget(row);
    }
}

} // namespace Quorrel
