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

namespace {

size_t slotOf(const TaskItem *task, size_t mask)
{
    // The finaliser of splitmix64: tasks lie at regular distances in their lists.
    auto h = quint64(quintptr(task));
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return size_t(h ^ (h >> 31)) & mask;
}

} // namespace

SearchTexts SearchTexts::build(const TasksByFile &tasksByFile, const SearchTexts *previous)
{
    SearchTexts texts;
    texts.m_tasks = tasksByFile;
    qsizetype count = 0;
    const auto countAll = [&count](const QList<TaskItem> &tasks, const auto &self) -> void {
        count += tasks.size();
        for (const TaskItem &task : tasks)
            self(task.subtasks, self);
    };
    for (const QList<TaskItem> &tasks : tasksByFile)
        countAll(tasks, countAll);
    size_t capacity = 16;
    while (capacity / 4 * 3 < size_t(count))
        capacity *= 2;
    texts.m_slots.resize(capacity);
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
    const Slot *known = previous ? previous->find(&task) : nullptr;
    const auto unusual = previous ? previous->m_unusual.constFind(&task)
                                  : QHash<const TaskItem *, Folded>::const_iterator();
    if (known) {
        insert(&task, known->text);
    } else if (previous && unusual != previous->m_unusual.cend()) {
        m_unusual.insert(&task, *unusual);
    } else {
        Folded folded = fold(task);
        // An empty slot text stands for the task's own; a text that folds to nothing is kept
        // whole.
        if (folded.sameTags && (folded.text.isNull() || !folded.text.isEmpty()))
            insert(&task, CompactText(folded.text));
        else
            m_unusual.insert(&task, std::move(folded));
    }
    for (const TaskItem &subtask : task.subtasks)
        add(subtask, previous);
}

void SearchTexts::insert(const TaskItem *task, CompactText text)
{
    const size_t mask = m_slots.size() - 1;
    size_t at = slotOf(task, mask);
    while (m_slots[at].task != nullptr && m_slots[at].task != task)
        at = (at + 1) & mask;
    if (m_slots[at].task == nullptr)
        ++m_count;
    m_slots[at] = { task, std::move(text) };
}

const SearchTexts::Slot *SearchTexts::find(const TaskItem *task) const
{
    if (m_slots.empty())
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = slotOf(task, mask);; at = (at + 1) & mask) {
        const Slot &slot = m_slots[at];
        if (slot.task == task)
            return &slot;
        if (slot.task == nullptr)
            return nullptr;
    }
}

SearchTexts::Forms SearchTexts::forms(const TaskItem &task) const
{
    const QStringList written(task.tags.begin(), task.tags.end());
    if (const Slot *slot = find(&task))
        return { slot->text.isEmpty() ? task.text : slot->text.toString(), written };
    const auto known = m_unusual.constFind(&task);
    if (known == m_unusual.cend()) {
        ++s_foldedOnDemand;
        const Folded folded = fold(task);
        return { folded.text.isNull() ? task.text : folded.text,
            folded.sameTags ? written : folded.tags };
    }
    return { known->text.isNull() ? task.text : known->text,
        known->sameTags ? written : known->tags };
}

bool SearchTexts::matches(
    const TaskItem &task, const QString &query, const std::optional<QString> &tag) const
{
    s_tasksMatched.fetch_add(1, std::memory_order_relaxed);
    // The search looks in the text and the tags, the tag filter for one tag equal to its own.
    const auto matchesForms = [&query, &tag](QStringView text, const auto &tags) {
        bool matchesSearch = query.isEmpty() || text.contains(query);
        bool matchesTag = !tag;
        for (const QString &lower : tags) {
            if (matchesSearch && matchesTag)
                break;
            matchesSearch = matchesSearch || lower.contains(query);
            matchesTag = matchesTag || lower == *tag;
        }
        return matchesSearch && matchesTag;
    };
    if (const Slot *slot = find(&task))
        return matchesForms(
            slot->text.isEmpty() ? QStringView(task.text) : slot->text.view(), task.tags);
    const auto known = m_unusual.constFind(&task);
    if (known == m_unusual.cend()) {
        ++s_foldedOnDemand;
        return ListQueries::matchesFilter(task, query, tag);
    }
    const QStringView text = known->text.isNull() ? QStringView(task.text) : known->text;
    return known->sameTags ? matchesForms(text, task.tags) : matchesForms(text, known->tags);
}

} // namespace Quorrel
