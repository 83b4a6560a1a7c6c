#pragma once
// A cache keyed by a whole text: one entry more per miss, emptied entirely when it holds 300 entries, just
// before the next one is stored. No recency order and no bookkeeping; a changed text is simply a new key.
// Main thread only.

#include <QHash>
#include <QString>

template <typename Value> class BoundedTextCache {
public:
    static constexpr qsizetype bound = 300;

    // The value stored under `key`; on a miss `make()` computes it and it is stored.
    template <typename Make> Value value(const QString& key, Make make)
    {
        if (const auto hit = m_entries.constFind(key); hit != m_entries.constEnd())
            return *hit;
        const Value made = make();
        if (m_entries.size() >= bound)
            m_entries.clear();
        m_entries.insert(key, made);
        return made;
    }

private:
    QHash<QString, Value> m_entries;
};
