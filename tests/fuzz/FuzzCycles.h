// The script and byte-code targets cut the cycles of arrays a run leaves reachable (an array that
// holds itself, directly or through other arrays) before its instance and globals go. Arrays are
// freed by their reference counts alone, so such an array is never freed, by design: without the
// cut, every kept input that makes one (b[0] = b, one mutation away from the seeds) would fail
// the replay of kept inputs, which looks for leaks of every other kind, as a leak. The cycles
// reachable from the run's instance and the globals are cut; one that the run dropped, or that
// only its locals held, is out of reach and still reported (so fuzz runs of these targets leave
// leak detection off, tools/fuzz.sh, and a kept input must not make one).
#pragma once
#include "Code/Code_Value.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"

#include <unordered_set>
#include <vector>

// Releases each element that closes a cycle among the arrays reachable from v (it reads as
// Undefined after), walking each array once at any depth; done holds the arrays walked.
inline void FuzzCycles_CutFrom(const Value& v, std::unordered_set<ValueArray*>& done)
{
    struct Step
    {
        ValueArray* array;
        int32_t row;
        int32_t item;
    };
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || done.count(v.arr) != 0) return;
    std::vector<Step> path{{v.arr, 0, 0}};
    std::unordered_set<ValueArray*> onPath{v.arr};
    while (!path.empty())
    {
        Step& at = path.back();
        if (at.row >= at.array->rowCount)
        {
            onPath.erase(at.array);
            done.insert(at.array);
            path.pop_back();
            continue;
        }
        ValueArrayRow& row = at.array->rows[at.row];
        if (at.item >= row.length)
        {
            ++at.row;
            at.item = 0;
            continue;
        }
        Value& item = row.items[at.item++];
        if (item.Kind() != VALUE_ARRAY || item.arr == nullptr || done.count(item.arr) != 0) continue;
        if (onPath.count(item.arr) != 0)
        {
            Value_Release(item); // the array is held further up the path too: it stays
            continue;
        }
        onPath.insert(item.arr);
        path.push_back({item.arr, 0, 0});
    }
}

// The cycles reachable from the instance's variables and the globals, after a run.
inline void FuzzCycles_Cut(const CInstance& self)
{
    std::unordered_set<ValueArray*> done;
    for (const CVariableList* list : {static_cast<const CVariableList*>(self.variables),
                                      static_cast<const CVariableList*>(GlobalVariables)})
        if (list != nullptr) list->ForEachInBucketOrder([&](const VariableNode* n) { FuzzCycles_CutFrom(n->value, done); });
}
