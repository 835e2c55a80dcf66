#include "app/searchtexts.h"

#include <algorithm>

#include <QVarLengthArray>

#include "app/listqueries.h"

namespace Quorrel {

namespace {

// A-Z and the Latin-1 capitals À-Þ (but ×), each 32 below its small letter.
bool isLatinCapital(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7);
}

char16_t latinSmall(char16_t unit)
{
    return isLatinCapital(unit) ? char16_t(unit + 0x20) : unit;
}

// Whether `folded` is `text` with only its Latin capitals made small: the form such a task
// keeps no copy of, as nearly every task is written. Anything else folding does (composing,
// other scripts) is told apart by comparing with its real result.
bool isLatinLowered(QStringView folded, QStringView text)
{
    return folded.size() == text.size()
        && std::equal(text.begin(), text.end(), folded.begin(),
            [](QChar written, QChar form) { return latinSmall(written.unicode()) == form; });
}

using LoweredBuffer = QVarLengthArray<char16_t, 256>;

// `text` with its Latin capitals made small, in `buffer` when it has any.
QStringView latinLowered(QStringView text, LoweredBuffer &buffer)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isLatinCapital(c.unicode()); }))
        return text;
    buffer.resize(text.size());
    std::transform(
        text.begin(), text.end(), buffer.begin(), [](QChar c) { return latinSmall(c.unicode()); });
    return QStringView(buffer.constData(), buffer.size());
}

QString latinLowered(const QString &text)
{
    LoweredBuffer buffer;
    const QStringView lowered = latinLowered(QStringView(text), buffer);
    return lowered.data() == text.constData() ? text : lowered.toString();
}

size_t slotOf(const TaskItem *task, size_t slotCount)
{
    // The finaliser of splitmix64: tasks lie at regular distances in their lists.
    auto h = quint64(quintptr(task));
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    // The high half of the hash scaled to the table: a table of any size, not only a power
    // of two, which left up to twice the slots a vault's tasks need.
    return size_t(((h >> 32) * quint64(slotCount)) >> 32);
}

size_t nextSlot(size_t at, size_t slotCount)
{
    return at + 1 == slotCount ? 0 : at + 1;
}

} // namespace

std::atomic<qsizetype> SearchTexts::s_foldedOnDemand { 0 };
std::atomic<qsizetype> SearchTexts::s_tasksMatched { 0 };

SearchTexts::Folded SearchTexts::fold(const TaskItem &task)
{
    Folded folded;
    const QString text = ListQueries::searchable(task.text);
    if (!isLatinLowered(text, task.text))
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
    const auto countAll = [&count](const QList<TaskItem> &tasks, const auto &self) -> void {
        count += tasks.size();
        for (const TaskItem &task : tasks)
            self(task.subtasks, self);
    };
    for (const QList<TaskItem> &tasks : tasksByFile)
        countAll(tasks, countAll);
    texts.m_slots.resize(slotCountFor(count));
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
        // An empty slot text stands for the task's own with its Latin capitals made small; a
        // text that folds to nothing is kept whole.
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
    const size_t slotCount = m_slots.size();
    size_t at = slotOf(task, slotCount);
    while (m_slots[at].task != nullptr && m_slots[at].task != task)
        at = nextSlot(at, slotCount);
    if (m_slots[at].task == nullptr)
        ++m_count;
    m_slots[at] = { task, std::move(text) };
}

const SearchTexts::Slot *SearchTexts::find(const TaskItem *task) const
{
    if (m_slots.empty())
        return nullptr;
    const size_t slotCount = m_slots.size();
    for (size_t at = slotOf(task, slotCount);; at = nextSlot(at, slotCount)) {
        const Slot &slot = m_slots[at];
        if (slot.task == task)
            return &slot;
        if (slot.task == nullptr)
            return nullptr;
    }
}

size_t SearchTexts::slotCountFor(qsizetype taskCount)
{
    return std::max<size_t>(16, size_t(taskCount) / 3 * 4 + 4);
}

qsizetype SearchTexts::foldedCopies() const
{
    const auto own = [](const Slot &slot) { return !slot.text.isEmpty(); };
    qsizetype copies = std::count_if(m_slots.cbegin(), m_slots.cend(), own);
    for (const Folded &folded : m_unusual)
        copies += folded.text.isNull() ? 0 : 1;
    return copies;
}

SearchTexts::Forms SearchTexts::forms(const TaskItem &task) const
{
    const QStringList written(task.tags.begin(), task.tags.end());
    if (const Slot *slot = find(&task))
        return { slot->text.isEmpty() ? latinLowered(task.text) : slot->text.toString(), written };
    const auto known = m_unusual.constFind(&task);
    if (known == m_unusual.cend()) {
        ++s_foldedOnDemand;
        const Folded folded = fold(task);
        return { folded.text.isNull() ? latinLowered(task.text) : folded.text,
            folded.sameTags ? written : folded.tags };
    }
    return { known->text.isNull() ? latinLowered(task.text) : known->text,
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
    LoweredBuffer buffer;
    if (const Slot *slot = find(&task))
        return matchesForms(
            slot->text.isEmpty() ? latinLowered(task.text, buffer) : slot->text.view(), task.tags);
    const auto known = m_unusual.constFind(&task);
    if (known == m_unusual.cend()) {
        ++s_foldedOnDemand;
        return ListQueries::matchesFilter(task, query, tag);
    }
    const QStringView text
        = known->text.isNull() ? latinLowered(task.text, buffer) : QStringView(known->text);
    return known->sameTags ? matchesForms(text, task.tags) : matchesForms(text, known->tags);
}

} // namespace Quorrel
