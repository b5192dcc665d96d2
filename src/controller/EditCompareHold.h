#pragma once

#include <atomic>

/**
    Clears the edit-compare flag for a scope and puts back what it was on every way out, exceptions
    included: while the device rewrites the editing patch, the patch must not count as modified.
*/
class EditCompareHold
{
public:
    explicit EditCompareHold (std::atomic<bool>& f)
        : flag (f)
        , saved (f.exchange (false))
    {
    }
    ~EditCompareHold() { flag = saved; }
    EditCompareHold (const EditCompareHold&) = delete;
    EditCompareHold& operator= (const EditCompareHold&) = delete;

private:
    std::atomic<bool>& flag;
    bool saved;
};
