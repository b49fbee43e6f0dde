#pragma once

#include "core/lists/counted_list_model.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <type_traits>
#include <vector>

// A list model over rows that carry a key, brought to a new list of rows with
// as few changes as it can: rows that left are removed, new rows inserted,
// changed rows reported with dataChanged. Views keep their delegates, focus,
// selection and scroll position across updates. A reordering of the kept rows
// is applied as one reset, and so is a change that would take more than
// maxChangeRuns runs of removed and inserted rows (a new search, a filter
// switched on or off): there one reset is cheaper for the model and the views
// than thousands of small changes.
template <typename Row, typename KeyOf> class KeyedListModel : public CountedListModel
{
public:
    using CountedListModel::CountedListModel;

    static constexpr qsizetype maxChangeRuns = 32;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(_rows.size());
    }

    const QList<Row> &rows() const { return _rows; }

protected:
    // Returns whether the number of rows changed.
    bool updateRows(const QList<Row> &rows)
    {
        const KeyOf keyOf;
        const qsizetype before = _rows.size();

        // The rows whose keys stay in place at both ends need no lookup; only
        // the part between them is matched by key.
        const qsizetype common = std::min(before, rows.size());
        qsizetype head = 0;
        while (head < common && keyOf(_rows[head]) == keyOf(rows[head]))
            ++head;
        qsizetype tail = 0;
        while (tail < common - head && keyOf(_rows[before - 1 - tail]) == keyOf(rows[rows.size() - 1 - tail]))
            ++tail;
        const qsizetype oldEnd = before - tail; // the old middle is [head, oldEnd)
        const qsizetype newEnd = rows.size() - tail; // the new middle is [head, newEnd)

        // 1. Plan, for the middles: which old rows stay (kept) and which new
        //    rows are old ones (wanted). The kept rows must keep their order,
        //    or a reset follows.
        std::vector<char> kept(size_t(oldEnd - head), 0);
        std::vector<char> wanted(size_t(newEnd - head), 0);
        // Only inserts, or only removals (a refresh, a page, a narrower or a
        // wider search): the shorter middle is a subsequence of the longer
        // one, found in one walk without hashing.
        const auto embed = [&](const QList<Row> &shortRows, qsizetype shortEnd, std::vector<char> &shortMarks,
                               const QList<Row> &longRows, qsizetype longEnd, std::vector<char> &longMarks) {
            qsizetype s = head;
            for (qsizetype l = head; l < longEnd && s < shortEnd; ++l) {
                if (keyOf(shortRows[s]) == keyOf(longRows[l])) {
                    shortMarks[size_t(s - head)] = 1;
                    longMarks[size_t(l - head)] = 1;
                    ++s;
                }
            }
            if (s == shortEnd)
                return true;
            std::fill(shortMarks.begin(), shortMarks.end(), 0);
            std::fill(longMarks.begin(), longMarks.end(), 0);
            return false;
        };
        // Middles of one length are never embedded (they differ at `head`):
        // that is a reordering or a mixed change, left to the lookup by key.
        const qsizetype oldMiddle = oldEnd - head;
        const qsizetype newMiddle = newEnd - head;
        const bool embedded = oldMiddle < newMiddle ? embed(_rows, oldEnd, kept, rows, newEnd, wanted)
            : oldMiddle > newMiddle                 ? embed(rows, newEnd, wanted, _rows, oldEnd, kept)
                                                    : oldMiddle == 0;
        if (!embedded) {
            using Key = std::decay_t<decltype(keyOf(rows.front()))>;
            QHash<Key, qsizetype> target;
            target.reserve(newEnd - head);
            for (qsizetype j = head; j < newEnd; ++j)
                target.insert(keyOf(rows[j]), j); // with a repeated key the last wins
            qsizetype lastKept = -1;
            qsizetype removedRuns = 0;
            for (qsizetype i = head; i < oldEnd; ++i) {
                const auto found = target.constFind(keyOf(_rows[i]));
                if (found == target.constEnd()) {
                    if (i == head || kept[size_t(i - 1 - head)]) {
                        if (++removedRuns > maxChangeRuns)
                            return resetRows(rows, before);
                    }
                    continue;
                }
                if (*found <= lastKept) // moved up, or a key twice in the old rows
                    return resetRows(rows, before);
                lastKept = *found;
                kept[size_t(i - head)] = 1;
                wanted[size_t(lastKept - head)] = 1;
            }
        }
        qsizetype runs = 0;
        for (size_t i = 0; i < kept.size(); ++i)
            runs += !kept[i] && (i == 0 || kept[i - 1]);
        for (size_t j = 0; j < wanted.size(); ++j)
            runs += !wanted[j] && (j == 0 || wanted[j - 1]);
        if (runs > maxChangeRuns)
            return resetRows(rows, before);

        // 2. Remove the old rows that left, in contiguous runs from the end.
        for (qsizetype row = oldEnd - 1; row >= head;) {
            if (kept[size_t(row - head)]) {
                --row;
                continue;
            }
            qsizetype first = row;
            while (first > head && !kept[size_t(first - 1 - head)])
                --first;
            beginRemoveRows({}, int(first), int(row));
            eraseRun(first, row - first + 1);
            endRemoveRows();
            row = first - 1;
        }

        // 3. The kept rows are now exactly the wanted ones, in order: walk the
        //    new rows, insert each run of new ones where it belongs, report
        //    kept rows whose data changed. Rows before `row` are final.
        qsizetype changedFrom = -1;
        const auto flushChanged = [&](qsizetype end) {
            if (changedFrom >= 0)
                emit dataChanged(index(int(changedFrom)), index(int(end - 1)));
            changedFrom = -1;
        };
        qsizetype row = 0;
        while (row < rows.size()) {
            if (row < head || row >= newEnd || wanted[size_t(row - head)]) {
                if (!(_rows[row] == rows[row])) {
                    _rows[row] = rows[row];
                    if (changedFrom < 0)
                        changedFrom = row;
                } else {
                    flushChanged(row);
                }
                ++row;
                continue;
            }
            flushChanged(row);
            qsizetype last = row;
            while (last + 1 < newEnd && !wanted[size_t(last + 1 - head)])
                ++last;
            beginInsertRows({}, int(row), int(last));
            insertRun(row, rows.constData() + row, last - row + 1);
            endInsertRows();
            row = last + 1;
        }
        flushChanged(row);
        return _rows.size() != before;
    }

    QList<Row> _rows;

private:
    bool resetRows(const QList<Row> &rows, qsizetype before)
    {
        beginResetModel();
        _rows = rows;
        endResetModel();
        return _rows.size() != before;
    }

    // QList drops a leading run by moving its start, and grows at the front
    // into spare room: move whichever side of the run is shorter.
    void eraseRun(qsizetype first, qsizetype count)
    {
        if (first < _rows.size() - (first + count)) {
            std::move_backward(_rows.begin(), _rows.begin() + first, _rows.begin() + first + count);
            _rows.remove(0, count);
        } else {
            _rows.remove(first, count);
        }
    }

    void insertRun(qsizetype at, const Row *from, qsizetype count)
    {
        if (at > 0 && at < _rows.size() - at) {
            _rows.insert(0, count, Row {});
            std::move(_rows.begin() + count, _rows.begin() + count + at, _rows.begin());
        } else {
            _rows.insert(at, count, Row {});
        }
        std::copy(from, from + count, _rows.begin() + at);
    }
};
