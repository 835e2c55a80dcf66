#include "app/searchtexts.h"

#include "app/listqueries.h"

namespace Quorrel {

std::atomic<qsizetype> SearchTexts::s_foldedOnDemand { 0 };
std::atomic<qsizetype> SearchTexts::s_tasksMatched { 0 };

SearchTexts::Folded SearchTexts::fold(const TaskItem &task)
{
    Folded folded;
    const QString text = ListQueries::searchable(task.text);
    if (text != task.text)
        folded.text = text;
    for (const QString &tag : task.tags) {
        const QString lower = ListQueries::searchable(tag);
        folded.sameTags = folded.sameTags && lower == tag;
        folded.tags.append(lower);
    }
    if (folded.sameTags)
        folded.tags.clear();
    return folded;
}

SearchTexts SearchTexts::build(const TasksByFile &tasksByFile, const SearchTexts *previous)
{
    SearchTexts texts;
    texts.m_tasks = tasksByFile;
    qsizetype count = 0;
    for (const QList<TaskItem> &tasks : tasksByFile)
        count += tasks.size();
    texts.m_folded.reserve(count);
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        // Only the very same list of a note holds the very same tasks.
        const auto before
            = previous ? previous->m_tasks.constFind(it.key()) : TasksByFile::const_iterator();
        const bool unchanged = previous && before != previous->m_tasks.cend()
            && before->constData() == it->constData();
        for (const TaskItem &task : *it)
            texts.add(task, unchanged ? previous : nullptr);
    }
    return texts;
}

void SearchTexts::add(const TaskItem &task, const SearchTexts *previous)
{
    const auto known = previous ? previous->m_folded.constFind(&task)
                                : QHash<const TaskItem *, Folded>::const_iterator();
    m_folded.insert(&task, previous && known != previous->m_folded.cend() ? *known : fold(task));
    for (const TaskItem &subtask : task.subtasks)
        add(subtask, previous);
}

SearchTexts::Forms SearchTexts::forms(const TaskItem &task) const
{
    const auto known = m_folded.constFind(&task);
    Folded folded;
    if (known == m_folded.cend()) {
        ++s_foldedOnDemand;
        folded = fold(task);
    }
    const Folded &of = known == m_folded.cend() ? folded : *known;
    return { of.text.isNull() ? task.text : of.text,
        of.sameTags ? QStringList(task.tags.begin(), task.tags.end()) : of.tags };
}

bool SearchTexts::matches(
    const TaskItem &task, const QString &query, const std::optional<QString> &tag) const
{
    s_tasksMatched.fetch_add(1, std::memory_order_relaxed);
    const auto known = m_folded.constFind(&task);
    if (known == m_folded.cend()) {
        ++s_foldedOnDemand;
        return ListQueries::matchesFilter(task, query, tag);
    }
    const QString &text = known->text.isNull() ? task.text : known->text;
    bool matchesSearch = query.isEmpty() || text.contains(query);
    bool matchesTag = !tag;
    const qsizetype tagCount = known->sameTags ? qsizetype(task.tags.size()) : known->tags.size();
    for (qsizetype i = 0; i < tagCount && !(matchesSearch && matchesTag); ++i) {
        const QString &lower = known->sameTags ? task.tags.at(i) : known->tags.at(i);
        matchesSearch = matchesSearch || lower.contains(query);
        matchesTag = matchesTag || lower == *tag;
    }
    return matchesSearch && matchesTag;
}

} // namespace Quorrel
