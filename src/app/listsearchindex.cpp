#include "app/listsearchindex.h"

#include <algorithm>

#include "app/listdigest.h"
#include "app/searchtexts.h"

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

void ListSearchIndex::mark(QStringView needle, std::vector<bool> &hits) const
{
    const QStringView forms(m_forms);
    auto task = m_starts.cbegin();
    for (qsizetype at = forms.indexOf(needle); at >= 0;) {
        // The hits come in order: the task holding this one is at or after the last.
        task = std::upper_bound(task, m_starts.cend() - 1, at) - 1;
        hits[size_t(task - m_starts.cbegin())] = true;
        const qsizetype next = *(task + 1);
        at = next < forms.size() ? forms.indexOf(needle, next) : -1;
    }
}

std::optional<std::vector<bool>> ListSearchIndex::matches(
    const QString &query, const std::optional<QString> &tag) const
{
    if (!m_usable || holdsMarks(query) || (tag && holdsMarks(*tag)))
        return std::nullopt;
    const size_t count = size_t(size());
    std::vector<bool> found(count, query.isEmpty());
    if (!query.isEmpty())
        mark(query, found);
    if (!tag)
        return found;
    // A tag matches whole: from its start mark to its end.
    std::vector<bool> tagged(count, false);
    mark(QString(tagStart + *tag + formEnd), tagged);
    for (size_t i = 0; i < count; ++i)
        found[i] = found[i] && tagged[i];
    return found;
}

} // namespace Quorrel
