#pragma once
// The heights of a timeline's rows and where each row starts, in a Fenwick tree: a height changes, a row is
// found at a position and the top of a row is read in logarithmic time, so a long conversation whose rows
// settle one by one as they come into view never walks all its rows. Appending a row is logarithmic too;
// inserting or removing elsewhere rebuilds the tree in one linear pass.

#include <QList>
#include <algorithm>

class TimelineRowHeights {
public:
    int size() const { return int(m_heights.size()); }
    int height(int row) const { return m_heights.at(row); }
    qint64 total() const { return top(size()); }

    void reset(QList<int> heights)
    {
        m_heights = std::move(heights);
        rebuild();
    }

    void insert(int row, const QList<int>& heights)
    {
        if (row == size()) {
            for (int height : heights)
                append(height);
            return;
        }
        m_heights.insert(row, heights.size(), 0);
        std::copy(heights.cbegin(), heights.cend(), m_heights.begin() + row);
        rebuild();
    }

    void remove(int row, int count)
    {
        m_heights.remove(row, count);
        rebuild();
    }

    void setHeight(int row, int height)
    {
        const qint64 delta = qint64(height) - m_heights.at(row);
        if (delta == 0)
            return;
        m_heights[row] = height;
        for (int i = row + 1; i <= size(); i += i & -i)
            m_tree[i] += delta;
    }

    // The sum of the heights of the rows above `row`.
    qint64 top(int row) const
    {
        qint64 sum = 0;
        for (int i = row; i > 0; i -= i & -i)
            sum += m_tree.at(i);
        return sum;
    }

    // The row that holds position `y`; size() past the end. Rows of no height hold no position.
    int rowAt(qint64 y) const
    {
        if (y < 0)
            return 0;
        int row = 0;
        qint64 left = y;
        for (int step = highestBit(size()); step > 0; step >>= 1) {
            if (row + step <= size() && m_tree.at(row + step) <= left) {
                row += step;
                left -= m_tree.at(row);
            }
        }
        return row;
    }

private:
    static int highestBit(int n)
    {
        int bit = 1;
        while (bit <= n / 2)
            bit <<= 1;
        return n > 0 ? bit : 0;
    }

    void append(int height)
    {
        m_heights.append(height);
        const int i = size();
        if (m_tree.isEmpty())
            m_tree.append(0);
        // Node i covers the rows (i - lowbit(i), i]: the new height and the rows before it in that span.
        m_tree.append(height + top(i - 1) - top(i - (i & -i)));
    }

    void rebuild()
    {
        m_tree = QList<qint64>(m_heights.size() + 1, 0);
        for (int i = 1; i <= size(); ++i) {
            m_tree[i] += m_heights.at(i - 1);
            if (const int parent = i + (i & -i); parent <= size())
                m_tree[parent] += m_tree.at(i);
        }
    }

    QList<int> m_heights;
    QList<qint64> m_tree{0}; // 1-based; m_tree[0] unused
};
