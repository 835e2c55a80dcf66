#include "app/listsearchindex.h"

#include "app/listdigest.h"
#include "app/searchtexts.h"
#include "platform/threads/chunkedwork.h"

namespace Quorrel {

namespace {

constexpr QChar formEnd = QChar(u'\u0000');
constexpr QChar tagStart = QChar(u'\u0001');

bool holdsMarks(QStringView text)
{
    return text.contains(formEnd) || text.contains(tagStart);
}

} // namespace

ListSearchIndex::ListSearchIndex(std::shared_ptr<const ListDigest> digest, TaskList::Kind kind,
    const QList<SharedTask> &tasks, const SearchTexts &texts)
    : m_digest(std::move(digest))
    , m_kind(kind)
{
    QList<SearchTexts::Forms> forms;
    forms.reserve(tasks.size());
    m_roots.reserve(size_t(tasks.size()) + 1);
    for (const SharedTask &task : tasks) {
        m_roots.push_back(forms.size());
        add(*task, texts, forms);
    }
    m_roots.push_back(forms.size());
    m_starts.reserve(size_t(forms.size()) + 1);
    qsizetype length = 0;
    for (const SearchTexts::Forms &form : std::as_const(forms)) {
        length += form.text.size() + 1;
        for (const QString &tag : form.tags)
            length += tag.size() + 2;
    }
    m_forms.reserve(length);
    for (const SearchTexts::Forms &form : std::as_const(forms)) {
        m_starts.push_back(m_forms.size());
        m_usable = m_usable && !holdsMarks(form.text);
        m_forms += form.text;
        m_forms += formEnd;
        for (const QString &tag : form.tags) {
            m_usable = m_usable && !holdsMarks(tag);
            m_forms += tagStart;
            m_forms += tag;
            m_forms += formEnd;
        }
    }
    m_starts.push_back(m_forms.size());
}

void ListSearchIndex::add(
    const TaskItem &task, const SearchTexts &texts, QList<SearchTexts::Forms> &forms)
{
    forms.append(texts.forms(task));
    for (const TaskItem &subtask : task.subtasks)
        add(subtask, texts, forms);
}

bool ListSearchIndex::isOf(const ListDigest *digest, TaskList::Kind kind) const
{
    return m_digest.get() == digest && m_kind == kind;
}

void ListSearchIndex::mark(QStringView needle, std::vector<char> &hits, QThreadPool *helpers) const
{
    // Neither the needle nor a match holds the mark that ends a task's forms: a chunk's
    // matches lie within its own tasks' forms.
    ChunkedWork::run(helpers, size(), chunkSize, [&](qsizetype, qsizetype from, qsizetype to) {
        const QStringView forms = QStringView(m_forms).first(m_starts[size_t(to)]);
        size_t task = size_t(from);
        for (qsizetype at = forms.indexOf(needle, m_starts[task]); at >= 0;) {
            // The hits come in order: the task holding this one is at or after the last, and
            // the next hit is looked for from the task after it on.
            while (m_starts[task + 1] <= at)
                ++task;
            hits[task] = true;
            const qsizetype next = m_starts[task + 1];
            at = next < forms.size() ? forms.indexOf(needle, next) : -1;
        }
    });
}

std::optional<std::vector<char>> ListSearchIndex::matches(
    const QString &query, const std::optional<QString> &tag, QThreadPool *helpers) const
{
    if (!m_usable || holdsMarks(query) || (tag && holdsMarks(*tag)))
        return std::nullopt;
    const size_t count = size_t(size());
    std::vector<char> found(count, query.isEmpty());
    if (!query.isEmpty())
        mark(query, found, helpers);
    if (!tag)
        return found;
    // A tag matches whole: from its start mark to its end.
    std::vector<char> tagged(count, false);
    mark(QString(tagStart + *tag + formEnd), tagged, helpers);
    for (size_t i = 0; i < count; ++i)
        found[i] = found[i] && tagged[i];
    return found;
}

} // namespace Quorrel
