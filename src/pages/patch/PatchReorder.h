#pragma once

#include <algorithm>
#include <ostream>
#include <vector>

/**
    The patch list's reorder of its own rows: the selected rows, in their old order, become one block
    at the insertion point (0 to the list's size, as the list box reports it), the other rows keep
    theirs. Each step goes to out as the device log has always shown it: one "Insert patch <source>
    into <insertion>" line per copy put in, the last selected row first, then one "Remove patch:
    <position>" line per row taken out, from the highest position down.

    Pure: the list is taken by value and the new order returned. Selected rows outside the list, and
    repeats, are left out; an insertion point outside 0 to size gives the list unchanged and writes
    nothing.
*/
template <typename Item>
std::vector<Item> reorderRows (std::vector<Item> list, std::vector<int> selectedRows, int insertion,
                               std::ostream& out)
{
    const int size = (int) list.size();
    if (insertion < 0 || insertion > size)
        return list;

    std::sort (selectedRows.begin(), selectedRows.end());
    selectedRows.erase (std::unique (selectedRows.begin(), selectedRows.end()), selectedRows.end());
    selectedRows.erase (std::remove_if (selectedRows.begin(), selectedRows.end(),
                                        [size] (int row) { return row < 0 || row >= size; }),
                        selectedRows.end());

    const int count = (int) selectedRows.size();
    std::vector<int> removals;
    removals.reserve (selectedRows.size());

    // Copies go in at the insertion point, the last selected first, so the block keeps the old order;
    // a source at or after the insertion point has moved on by the copies already in.
    for (int k = count; k >= 1; --k)
    {
        const int row = selectedRows[(size_t) (k - 1)];
        const int source = row < insertion ? row : row + (int) removals.size();
        const Item copy = list[(size_t) source];
        list.insert (list.begin() + insertion, copy);
        out << "Insert patch " << source << " into " << insertion << "\n";
        removals.push_back (row < insertion ? row : row + count);
    }

    std::sort (removals.begin(), removals.end());
    for (auto position = removals.rbegin(); position != removals.rend(); ++position)
    {
        list.erase (list.begin() + *position);
        out << "Remove patch: " << *position << "\n";
    }

    return list;
}
