// The rule index of the update pass. Presses ship PPDs with thousands of
// constraints and the pass runs at every click, so walking every rule for
// every pair of rows is too slow. The index groups the rules by (constrained
// keyword, constraining keyword) and derives from the rows, for each pane
// row, the constraining rows that some rule links to it, in table order.
// Evaluating exactly those pairs, in the same order and each with its rules
// in list order, has the effects of the full walk: a skipped pair or rule
// is one whose keywords cannot match, so it would have done nothing.
#include "rule_actions.h"

#include <pde/constraints.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct RuleGroup {
    SInt16 constrainedKey;  // mainKey2
    SInt16 constrainingKey; // mainKey1
    SInt32 first;           // into rulePositions
    SInt32 count;
    // The constraining options of its rules, each as bit (option1 % 64),
    // and whether one is for any option: a step whose row holds none of
    // them is passed over at a glance.
    uint64_t options;
    bool anyOption;
};

// A rule with its numbers at hand: the groups hold them in list order to be
// walked, and by constraining option to be searched, so that a rule found
// either way is applied without a look into the list, whose rules lie far
// apart.
struct WalkedRule {
    SInt16 numbers[4];
    SInt32 rule;
};

struct PairStep {
    SInt32 constrainingRow;
    SInt32 group;
    uint64_t options; // the group's
    bool anyOption;
};

// A step as the pass takes it: the pair of rows itself, in pass order, with
// its group's rules (first, count) at hand.
struct PassStep {
    PDECTRLTBL* constrained;
    PDECTRLTBL* constraining;
    uint64_t options;
    SInt32 first;
    SInt32 count;
    bool anyOption;
};

struct RowPlan {
    SInt32 firstOutside, outsideCount; // steps against otherCtrlTable
    SInt32 firstInside, insideCount;   // steps against ctrlTable
    SInt32 passOutside, passInside;    // where the two runs are in passSteps
};

// A popup's disabled items once the fixed restrictions and the rules
// against the other panes' rows are through.
struct OutsideItems {
    uint64_t off[kPDEMaxPositions / 64];
};

// A pane row as the last click pass left it, beside what it reads that a
// click or a caller can change.
struct RowMemo {
    SInt16 curOption, value, defOption, defValue, optionCount;
};

struct RowKey {
    SInt16 mainIndex;
    SInt32 row;
};

} // namespace

// Groups this small are walked whole: a look at each rule costs less than
// the search by option.
static constexpr SInt32 kWalkedGroup = 8;

static WalkedRule _MyWalkedRule(const SInt16* ruleData, SInt32 rule) {
    WalkedRule walked;
    std::memcpy(walked.numbers, ruleData + 4 * rule, sizeof walked.numbers);
    walked.rule = rule;
    return walked;
}

template <typename T> static T* _MyAllocate(size_t count) {
    return static_cast<T*>(std::malloc(sizeof(T) * (count ? count : 1)));
}

struct PDEConstraintIndex {
    // What the rule part was built from.
    const UIConstraintList* source;
    SInt16 sourceCount;
    SInt32* rulePositions; // usable rules, grouped, list order within a group
    WalkedRule* byOption;  // the same, by (option1, list order) within a group
    WalkedRule* inOrder;   // the same, in rulePositions order: small groups are walked
    // The constraining option of each of inOrder, packed: a walk reads only
    // these, and a rule's numbers only when its option holds, so that a pass
    // over tens of thousands of rules stays within the caches. A walk reads
    // kWalkedGroup options whatever its group's count, so the array runs on
    // past the last rule by as many.
    SInt16* walkedOptions;
    RuleGroup* groups; // sorted by (constrainedKey, constrainingKey)
    SInt32 groupCount;

    // The row part, valid while the tables look as they did when it was made.
    bool planValid;
    const PDECTRLTBL* ctrlTable;
    SInt32 ctrlCount;
    const PDECTRLTBL* otherTable;
    SInt32 otherCount;
    SInt16* mainSnapshot; // ctrlCount + otherCount main indexes
    RowPlan* plans;       // one per pane row
    PairStep* steps;
    SInt32 stepCount;
    PassStep* passSteps; // stepCount, every pane row's outside steps first
    // The pane rows each row constrains, rows of ctrlTable numbered first
    // and those of otherCtrlTable after them: row r's are constrainedBy
    // [constrainsFirst[r], constrainsFirst[r + 1]).
    SInt32* constrainsFirst;
    SInt32* constrainedBy;
    SInt32* watched; // the rows of otherCtrlTable that constrain a pane row
    SInt32 watchedCount;
    SInt16* otherMemo; // per watched row: its option and default at the last click
    SInt32* active;    // the pane rows with a keyword, in row order
    SInt32 activeCount;

    // The update pass's record of the pane's rows: this pass's, and what
    // the last pass left on screen (valid while shownValid, and while no
    // public operation changed controls since shownChanges).
    PDERowRecord* records; // 2 * recordCapacity
    SInt32 recordCapacity;
    bool shownValid;
    unsigned shownChanges;

    // What the last click pass saw and did, for the next one to replay
    // (recordCapacity rows each; marks kPDEStepCount * recordCapacity + 1).
    RowMemo* rowMemo;
    UInt8* moved;
    UInt8* dirty;
    SInt32* pending; // the rows whose dirt has still to be passed on
    SInt32* visit;   // the ordinals of the dirty rows
    SInt32* marks;
    SInt32* lastMarks;
    // Per popup row, its items as the steps before the rules within the pane
    // left them in the last click pass that visited it.
    OutsideItems* outsideItems;
    PDEReasonRun* runs;           // kPDEStepCount * recordCapacity
    PDEReasonRecord* lastReasons; // the new runs of a replaying pass
    SInt32 lastReasonCapacity;
    bool memoValid;
    Boolean memoOff; // the last pass recorded no reasons
    // The rules the pass looked at since it began, for the tests that
    // guard how a click grows with the rules.
    mutable SInt32 rulesLookedAt;
    UInt32 memoPasses; // the log's count of passes then
};

static void _MyFreePlan(PDEConstraintIndex* index) {
    std::free(index->constrainsFirst);
    std::free(index->constrainedBy);
    std::free(index->watched);
    std::free(index->otherMemo);
    index->constrainsFirst = index->constrainedBy = index->watched = nullptr;
    index->otherMemo = nullptr;
    index->watchedCount = 0;
    std::free(index->active);
    index->active = nullptr;
    index->activeCount = 0;
    index->memoValid = false;
    std::free(index->mainSnapshot);
    std::free(index->plans);
    std::free(index->steps);
    std::free(index->passSteps);
    index->passSteps = nullptr;
    index->mainSnapshot = nullptr;
    index->plans = nullptr;
    index->steps = nullptr;
    index->stepCount = 0;
    index->planValid = false;
}

// The arrays of one entry per pane row, which grow with the rows.
static void _MyFreeRowArrays(PDEConstraintIndex* index) {
    std::free(index->records);
    std::free(index->rowMemo);
    std::free(index->moved);
    std::free(index->dirty);
    std::free(index->pending);
    std::free(index->visit);
    std::free(index->marks);
    std::free(index->lastMarks);
    std::free(index->outsideItems);
    std::free(index->runs);
    index->outsideItems = nullptr;
    index->records = nullptr;
    index->rowMemo = nullptr;
    index->moved = index->dirty = nullptr;
    index->pending = index->visit = index->marks = index->lastMarks = nullptr;
    index->runs = nullptr;
}

static void _MyFreeIndex(PDEConstraintIndex* index) {
    if (!index) return;
    _MyFreePlan(index);
    std::free(index->rulePositions);
    std::free(index->byOption);
    std::free(index->inOrder);
    std::free(index->walkedOptions);
    std::free(index->groups);
    _MyFreeRowArrays(index);
    std::free(index->lastReasons);
    std::free(index);
}

// Rules naming main index 0 on either side never match: rows with main index
// 0 take part in no pair.
static bool _MyBuildRuleGroups(PDEConstraintIndex* index, const UIConstraintList* list) {
    const SInt16* ruleData = list->rules;
    const SInt32 total = list->count > 0 ? list->count : 0;
    SInt32 usable = 0;
    for (SInt32 i = 0; i < total; i++) {
        if (ruleData[4 * i] != 0 && ruleData[4 * i + 2] != 0) usable++;
    }
    index->rulePositions = _MyAllocate<SInt32>(static_cast<size_t>(usable));
    index->byOption = _MyAllocate<WalkedRule>(static_cast<size_t>(usable));
    index->groups = _MyAllocate<RuleGroup>(static_cast<size_t>(usable));
    index->inOrder = _MyAllocate<WalkedRule>(static_cast<size_t>(usable));
    index->walkedOptions = _MyAllocate<SInt16>(static_cast<size_t>(usable) + kWalkedGroup);
    if (!index->rulePositions || !index->byOption || !index->groups || !index->inOrder ||
        !index->walkedOptions)
        return false;

    // Sorted by (mainKey2, mainKey1, position), and for the search by option
    // by (mainKey2, mainKey1, option1, position): stable counting passes over
    // the rules in list order, one per number, the last one first. A PPD's
    // main keywords and options number in the thousands at most; a negative
    // index (which no compiled PPD gives) falls back to comparison sorts.
    SInt32 n = 0, highest = 0;
    bool negative = false;
    for (SInt32 i = 0; i < total; i++) {
        const SInt16 key1 = ruleData[4 * i], option1 = ruleData[4 * i + 1],
                     key2 = ruleData[4 * i + 2];
        if (key1 == 0 || key2 == 0) continue;
        index->rulePositions[n++] = i;
        negative = negative || key1 < 0 || key2 < 0 || option1 < 0;
        highest = std::max<SInt32>(highest, std::max(std::max(key1, key2), option1));
    }
    SInt32* counts = negative ? nullptr : _MyAllocate<SInt32>(static_cast<size_t>(highest) + 1);
    SInt32* spare = negative ? nullptr : _MyAllocate<SInt32>(2 * static_cast<size_t>(usable));
    const bool counted = counts && spare;
    if (counted) {
        auto pass = [&](const SInt32* from, SInt32* to, int key) {
            std::fill(counts, counts + highest + 1, 0);
            for (SInt32 i = 0; i < usable; i++)
                counts[ruleData[4 * from[i] + key]]++;
            SInt32 sum = 0;
            for (SInt32 k = 0; k <= highest; k++) {
                const SInt32 c = counts[k];
                counts[k] = sum;
                sum += c;
            }
            for (SInt32 i = 0; i < usable; i++)
                to[counts[ruleData[4 * from[i] + key]]++] = from[i];
        };
        SInt32* a = spare;
        SInt32* b = spare + usable;
        // By (mainKey2, mainKey1, option1, position): the rules of a group
        // by their constraining option.
        pass(index->rulePositions, a, 1);
        pass(a, b, 0);
        pass(b, a, 2);
        for (SInt32 i = 0; i < usable; i++)
            index->byOption[i] = _MyWalkedRule(ruleData, a[i]);
        pass(index->rulePositions, b, 0);
        pass(b, index->rulePositions, 2);
    } else {
        std::sort(index->rulePositions, index->rulePositions + usable,
                  [ruleData](SInt32 a, SInt32 b) {
                      const SInt16 a2 = ruleData[4 * a + 2], b2 = ruleData[4 * b + 2];
                      if (a2 != b2) return a2 < b2;
                      const SInt16 a1 = ruleData[4 * a], b1 = ruleData[4 * b];
                      if (a1 != b1) return a1 < b1;
                      return a < b;
                  });
    }
    std::free(counts);
    std::free(spare);

    index->groupCount = 0;
    for (SInt32 i = 0; i < usable; i++) {
        const SInt32 rule = index->rulePositions[i];
        index->inOrder[i] = _MyWalkedRule(ruleData, rule);
        index->walkedOptions[i] = ruleData[4 * rule + 1];
        const SInt16 key2 = ruleData[4 * rule + 2], key1 = ruleData[4 * rule];
        RuleGroup* last = index->groupCount ? &index->groups[index->groupCount - 1] : nullptr;
        if (last && last->constrainedKey == key2 && last->constrainingKey == key1) {
            last->count++;
        } else {
            index->groups[index->groupCount++] = RuleGroup{key2, key1, i, 1, 0, false};
        }
    }
    // Within a group only the rules of the constraining row's option (and,
    // off its default, those of any option) can hold: by option they are
    // found without looking at the others.
    if (!counted) {
        for (SInt32 i = 0; i < usable; i++) {
            const SInt32 rule = index->rulePositions[i];
            index->byOption[i] = _MyWalkedRule(ruleData, rule);
        }
    }
    for (SInt32 g = 0; g < index->groupCount; g++) {
        RuleGroup& group = index->groups[g];
        for (SInt32 r = 0; r < group.count; r++) {
            const SInt16 option1 = ruleData[4 * index->rulePositions[group.first + r] + 1];
            group.options |= uint64_t{1} << (static_cast<UInt16>(option1) % 64);
            group.anyOption = group.anyOption || option1 == 0;
        }
        if (counted) continue;
        WalkedRule* first = index->byOption + index->groups[g].first;
        std::sort(
            first, first + index->groups[g].count, [](const WalkedRule& a, const WalkedRule& b) {
                return a.numbers[1] != b.numbers[1] ? a.numbers[1] < b.numbers[1] : a.rule < b.rule;
            });
    }
    // What a walk of the last group reads past its end, and takes none of:
    // the walk keeps only its group's own rules.
    for (SInt32 i = usable; i < usable + kWalkedGroup; i++)
        index->walkedOptions[i] = 0;
    return true;
}

static bool _MyPlanMatchesRows(const PDEConstraintIndex* index, const MyContextBlock* context) {
    if (!index->planValid || index->ctrlTable != context->ctrlTable ||
        index->ctrlCount != context->ctrlCount || index->otherTable != context->otherCtrlTable ||
        index->otherCount != context->otherCtrlCount)
        return false;
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        if (index->mainSnapshot[i] != context->ctrlTable[i].mainIndex) return false;
    }
    for (SInt32 i = 0; i < context->otherCtrlCount; i++) {
        if (index->mainSnapshot[context->ctrlCount + i] != context->otherCtrlTable[i].mainIndex)
            return false;
    }
    return true;
}

// Rows of one table with a main index, sorted by it (and by row within it).
static RowKey* _MyRowsByMainIndex(const PDECTRLTBL* table, SInt32 count, SInt32* keyCount) {
    RowKey* keys = _MyAllocate<RowKey>(static_cast<size_t>(count));
    if (!keys) return nullptr;
    SInt32 n = 0;
    for (SInt32 i = 0; i < count; i++) {
        if (table[i].mainIndex != 0) keys[n++] = RowKey{table[i].mainIndex, i};
    }
    std::sort(keys, keys + n, [](const RowKey& a, const RowKey& b) {
        return a.mainIndex != b.mainIndex ? a.mainIndex < b.mainIndex : a.row < b.row;
    });
    *keyCount = n;
    return keys;
}

// The groups whose constrained keyword is the given one.
static void _MyGroupsFor(const PDEConstraintIndex* index, SInt16 constrainedKey, SInt32* first,
                         SInt32* end) {
    const RuleGroup* begin = index->groups;
    const RuleGroup* stop = index->groups + index->groupCount;
    const RuleGroup* lo =
        std::lower_bound(begin, stop, constrainedKey,
                         [](const RuleGroup& g, SInt16 key) { return g.constrainedKey < key; });
    const RuleGroup* hi =
        std::upper_bound(lo, stop, constrainedKey,
                         [](SInt16 key, const RuleGroup& g) { return key < g.constrainedKey; });
    *first = static_cast<SInt32>(lo - begin);
    *end = static_cast<SInt32>(hi - begin);
}

// Appends (or, with steps null, counts) the steps of one pane row against one
// table, sorted by constraining row. Returns the number of steps.
static SInt32 _MyPlanRow(const PDEConstraintIndex* index, const PDECTRLTBL* constrained,
                         const PDECTRLTBL* table, const RowKey* keys, SInt32 keyCount,
                         PairStep* steps) {
    if (constrained->mainIndex == 0) return 0;
    SInt32 first, end;
    _MyGroupsFor(index, constrained->mainIndex, &first, &end);
    SInt32 n = 0;
    for (SInt32 g = first; g < end; g++) {
        const SInt16 key1 = index->groups[g].constrainingKey;
        const RowKey* lo =
            std::lower_bound(keys, keys + keyCount, key1,
                             [](const RowKey& k, SInt16 key) { return k.mainIndex < key; });
        for (const RowKey* k = lo; k < keys + keyCount && k->mainIndex == key1; k++) {
            if (table + k->row == constrained) continue; // a row never constrains itself
            if (steps)
                steps[n] =
                    PairStep{k->row, g, index->groups[g].options, index->groups[g].anyOption};
            n++;
        }
    }
    if (steps) {
        // Each row matches one group at most, so rows are unique here.
        std::sort(steps, steps + n, [](const PairStep& a, const PairStep& b) {
            return a.constrainingRow < b.constrainingRow;
        });
    }
    return n;
}

// Which pane rows each row constrains, from the pass's steps.
static bool _MyBuildConstrains(PDEConstraintIndex* index, SInt32 ctrlCount, SInt32 otherCount) {
    const SInt32 rows = ctrlCount + otherCount;
    index->constrainsFirst = _MyAllocate<SInt32>(static_cast<size_t>(rows) + 1);
    index->constrainedBy = _MyAllocate<SInt32>(static_cast<size_t>(index->stepCount));
    index->watched = _MyAllocate<SInt32>(static_cast<size_t>(otherCount));
    index->otherMemo = _MyAllocate<SInt16>(2 * static_cast<size_t>(otherCount));
    index->active = _MyAllocate<SInt32>(static_cast<size_t>(ctrlCount));
    if (!index->constrainsFirst || !index->constrainedBy || !index->watched || !index->otherMemo ||
        !index->active)
        return false;
    index->activeCount = 0;
    for (SInt32 i = 0; i < ctrlCount; i++) {
        if (index->ctrlTable[i].mainIndex != 0) index->active[index->activeCount++] = i;
    }
    auto rowOf = [&](const PDECTRLTBL* row) {
        return row >= index->ctrlTable && row < index->ctrlTable + ctrlCount
                   ? static_cast<SInt32>(row - index->ctrlTable)
                   : ctrlCount + static_cast<SInt32>(row - index->otherTable);
    };
    std::fill(index->constrainsFirst, index->constrainsFirst + rows + 1, 0);
    for (SInt32 k = 0; k < index->stepCount; k++)
        index->constrainsFirst[rowOf(index->passSteps[k].constraining) + 1]++;
    for (SInt32 r = 0; r < rows; r++)
        index->constrainsFirst[r + 1] += index->constrainsFirst[r];
    SInt32* fill = _MyAllocate<SInt32>(static_cast<size_t>(rows));
    if (!fill) return false;
    std::copy(index->constrainsFirst, index->constrainsFirst + rows, fill);
    for (SInt32 k = 0; k < index->stepCount; k++) {
        const PassStep& step = index->passSteps[k];
        index->constrainedBy[fill[rowOf(step.constraining)]++] =
            static_cast<SInt32>(step.constrained - index->ctrlTable);
    }
    std::free(fill);
    index->watchedCount = 0;
    for (SInt32 j = 0; j < otherCount; j++) {
        if (index->constrainsFirst[ctrlCount + j + 1] > index->constrainsFirst[ctrlCount + j])
            index->watched[index->watchedCount++] = j;
    }
    return true;
}

static bool _MyBuildPlan(PDEConstraintIndex* index, const MyContextBlock* context) {
    _MyFreePlan(index);
    index->shownValid = false;
    const SInt32 ctrlCount = context->ctrlCount > 0 ? context->ctrlCount : 0;
    const SInt32 otherCount = context->otherCtrlCount > 0 ? context->otherCtrlCount : 0;
    index->ctrlTable = context->ctrlTable;
    index->ctrlCount = context->ctrlCount;
    index->otherTable = context->otherCtrlTable;
    index->otherCount = context->otherCtrlCount;

    SInt32 ctrlKeyCount = 0, otherKeyCount = 0;
    RowKey* ctrlKeys = _MyRowsByMainIndex(context->ctrlTable, ctrlCount, &ctrlKeyCount);
    RowKey* otherKeys = _MyRowsByMainIndex(context->otherCtrlTable, otherCount, &otherKeyCount);
    index->mainSnapshot =
        _MyAllocate<SInt16>(static_cast<size_t>(ctrlCount) + static_cast<size_t>(otherCount));
    index->plans = _MyAllocate<RowPlan>(static_cast<size_t>(ctrlCount));
    bool built = ctrlKeys && otherKeys && index->mainSnapshot && index->plans;

    if (built) {
        SInt32 total = 0;
        for (SInt32 i = 0; i < ctrlCount; i++) {
            const PDECTRLTBL* row = &context->ctrlTable[i];
            total +=
                _MyPlanRow(index, row, context->otherCtrlTable, otherKeys, otherKeyCount, nullptr);
            total += _MyPlanRow(index, row, context->ctrlTable, ctrlKeys, ctrlKeyCount, nullptr);
        }
        index->steps = _MyAllocate<PairStep>(static_cast<size_t>(total));
        built = index->steps != nullptr;
    }
    if (built) {
        SInt32 n = 0;
        for (SInt32 i = 0; i < ctrlCount; i++) {
            const PDECTRLTBL* row = &context->ctrlTable[i];
            RowPlan& plan = index->plans[i];
            plan.firstOutside = n;
            plan.outsideCount = _MyPlanRow(index, row, context->otherCtrlTable, otherKeys,
                                           otherKeyCount, index->steps + n);
            n += plan.outsideCount;
            plan.firstInside = n;
            plan.insideCount = _MyPlanRow(index, row, context->ctrlTable, ctrlKeys, ctrlKeyCount,
                                          index->steps + n);
            n += plan.insideCount;
        }
        index->stepCount = n;
        index->passSteps = _MyAllocate<PassStep>(static_cast<size_t>(n));
        built = index->passSteps != nullptr;
    }
    if (built) {
        SInt32 n = 0;
        for (int inside = 0; inside < 2; inside++) {
            PDECTRLTBL* table = inside ? context->ctrlTable : context->otherCtrlTable;
            for (SInt32 i = 0; i < ctrlCount; i++) {
                RowPlan& plan = index->plans[i];
                (inside ? plan.passInside : plan.passOutside) = n;
                const SInt32 first = inside ? plan.firstInside : plan.firstOutside;
                const SInt32 count = inside ? plan.insideCount : plan.outsideCount;
                for (SInt32 k = first; k < first + count; k++) {
                    const PairStep& step = index->steps[k];
                    const RuleGroup& group = index->groups[step.group];
                    index->passSteps[n++] = PassStep{&context->ctrlTable[i],
                                                     table + step.constrainingRow,
                                                     step.options,
                                                     group.first,
                                                     group.count,
                                                     step.anyOption};
                }
            }
        }
        built = _MyBuildConstrains(index, ctrlCount, otherCount);
    }
    if (built) {
        for (SInt32 i = 0; i < ctrlCount; i++)
            index->mainSnapshot[i] = context->ctrlTable[i].mainIndex;
        for (SInt32 i = 0; i < otherCount; i++)
            index->mainSnapshot[ctrlCount + i] = context->otherCtrlTable[i].mainIndex;
        index->planValid = true;
    }
    std::free(ctrlKeys);
    std::free(otherKeys);
    if (!built) _MyFreePlan(index);
    return built;
}

// The context's index, fit for its rules and rows; null when memory ran out.
static PDEConstraintIndex* _MyCurrentIndex(MyContextBlock* context) {
    PDEConstraintIndex* index = context->constraintIndex;
    if (index && (index->source != context->constraints ||
                  index->sourceCount != context->constraints->count)) {
        _MyFreeIndex(index);
        context->constraintIndex = index = nullptr;
    }
    if (!index) {
        index = static_cast<PDEConstraintIndex*>(std::calloc(1, sizeof(PDEConstraintIndex)));
        if (!index) return nullptr;
        index->source = context->constraints;
        index->sourceCount = context->constraints->count;
        if (!_MyBuildRuleGroups(index, context->constraints)) {
            _MyFreeIndex(index);
            return nullptr;
        }
        context->constraintIndex = index;
    }
    if (!_MyPlanMatchesRows(index, context) && !_MyBuildPlan(index, context)) return nullptr;
    return index;
}

// The rules of one group whose constraining option is `option`, in list order.
static const WalkedRule* _MyRulesOf(const WalkedRule* first, const WalkedRule* last, SInt16 option,
                                    const WalkedRule** end) {
    const WalkedRule* lo = std::lower_bound(
        first, last, option, [](const WalkedRule& r, SInt16 o) { return r.numbers[1] < o; });
    const WalkedRule* hi = lo;
    while (hi < last && hi->numbers[1] == option)
        hi++;
    *end = hi;
    return lo;
}

// A walked step with some rule that holds: bit r of `holding` for rule r of
// its group.
struct HeldStep {
    const PassStep* step;
    UInt32 holding;
};

// How many such steps a pass finds before it applies their rules.
static constexpr SInt32 kHeldSteps = 64;

// Which of the first `count` rules of a walk from `options` on hold: those
// whose constraining option is `option` or `anyKey` (0 while a rule of any
// option holds, else `option` again), as bit r for rule r. Reads
// kWalkedGroup options whatever the count.
static UInt32 _MyHoldingRules(const SInt16* options, SInt32 count, SInt16 option, SInt16 anyKey) {
#if defined(__SSE2__)
    static_assert(kWalkedGroup == 8, "a walk is one vector of eight options");
    const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(options));
    const __m128i holding = _mm_or_si128(_mm_cmpeq_epi16(lanes, _mm_set1_epi16(option)),
                                         _mm_cmpeq_epi16(lanes, _mm_set1_epi16(anyKey)));
    const UInt32 bits =
        static_cast<UInt32>(_mm_movemask_epi8(_mm_packs_epi16(holding, _mm_setzero_si128())));
    return bits & ((1u << count) - 1);
#else
    UInt32 holding = 0;
    for (SInt32 r = 0; r < kWalkedGroup; r++) {
        const SInt16 option1 = options[r];
        holding |= static_cast<UInt32>((option1 == option) | (option1 == anyKey)) << r;
    }
    return holding & ((1u << count) - 1);
#endif
}

template <typename Controls>
static void _MyApplyHeld(Controls& controls, MyContextBlock* context,
                         const PDEConstraintIndex* index, PDECTRLTBL* constrained,
                         const HeldStep* held, SInt32 count) {
    for (SInt32 h = 0; h < count; h++) {
        PDECTRLTBL* constraining = held[h].step->constraining;
        const WalkedRule* walked = index->inOrder + held[h].step->first;
        for (UInt32 bits = held[h].holding; bits != 0; bits &= bits - 1) {
            const WalkedRule& rule = walked[__builtin_ctz(bits)];
            rule_actions::applyRuleNumbers(controls, context, constrained, constraining,
                                           rule.numbers, rule.rule);
        }
    }
}

// Each step's rules that hold for the constraining row's current option, in
// list order: a rule of another option, or of any option while the row holds
// its default or none, would do nothing.
//
// A rule changes its constrained row alone (its items, its reasons, a
// checkbox's option), never the row that constrains it, which is another
// row. So the steps of one constrained row read the same whether its rules
// are applied step by step or once all of them are found: the steps of a
// walked group with rules that hold are found first, a run at a time, and
// their rules applied in the order found, before the steps of the next row,
// which may read what they moved, and before a searched group's. A walk
// finds them without a branch on a rule, and the rules of a run are applied
// in one loop, not one per step: which hold follows no pattern the
// processor could foresee, and over tens of thousands of rules it cannot
// learn a pass by heart, so a guess missed at every other rule would cost
// more than the look.
template <typename Controls>
static void _MyApplySteps(Controls& controls, MyContextBlock* context,
                          const PDEConstraintIndex* index, const PassStep* begin,
                          const PassStep* end) {
    HeldStep held[kHeldSteps];
    SInt32 heldCount = 0;
    SInt32 looked = 0;
    PDECTRLTBL* constrained = begin < end ? begin->constrained : nullptr;
    for (const PassStep* step = begin; step < end; step++) {
        if (step->constrained != constrained || heldCount == kHeldSteps) {
            _MyApplyHeld(controls, context, index, constrained, held, heldCount);
            heldCount = 0;
            constrained = step->constrained;
        }
        PDECTRLTBL* constraining = step->constraining;
        const SInt16 option = constraining->curOption;
        const bool own = option != 0;
        const bool anyHolds = own & (option != constraining->defOption) & step->anyOption;
        const bool looks =
            anyHolds |
            (own & static_cast<bool>(step->options >> (static_cast<UInt16>(option) % 64) & 1));
        if (!looks) continue;
        if (step->count <= kWalkedGroup) {
            looked += step->count;
            const UInt32 holding = _MyHoldingRules(index->walkedOptions + step->first, step->count,
                                                   option, anyHolds ? SInt16{0} : option);
            held[heldCount] = HeldStep{step, holding};
            heldCount += holding != 0;
            continue;
        }
        _MyApplyHeld(controls, context, index, constrained, held, heldCount);
        heldCount = 0;
        const WalkedRule* first = index->byOption + step->first;
        const WalkedRule* last = first + step->count;
        const WalkedRule *anyEnd = first, *anyRule = first;
        if (anyHolds) anyRule = _MyRulesOf(first, last, 0, &anyEnd);
        const WalkedRule* ownEnd;
        const WalkedRule* ownRule = _MyRulesOf(first, last, option, &ownEnd);
        // The two runs merged back into list order.
        while (anyRule < anyEnd || ownRule < ownEnd) {
            const bool takeAny =
                ownRule == ownEnd || (anyRule < anyEnd && anyRule->rule < ownRule->rule);
            const WalkedRule& found = takeAny ? *anyRule++ : *ownRule++;
            looked++;
            R4400_INVARIANT(std::memcmp(found.numbers, context->constraints->rules + 4 * found.rule,
                                        sizeof found.numbers) == 0,
                            "a rule found by option holds the numbers of the list's rule");
            rule_actions::applyRuleNumbers(controls, context, constrained, constraining,
                                           found.numbers, found.rule);
        }
    }
    _MyApplyHeld(controls, context, index, constrained, held, heldCount);
    index->rulesLookedAt += looked;
}

static void _MyApplyIndexed(DirectControls& controls, MyContextBlock* context,
                            const PDEConstraintIndex* index) {
    _MyApplySteps(controls, context, index, index->passSteps, index->passSteps + index->stepCount);
}

// At a click the same steps row by row, each row's run marked in the log,
// for the rows the pass visits.
//
// What the fixed restrictions and the rules against the other panes' rows do
// to a popup's items depends on its options and their states and on those
// rows' options alone, not on its own option or any pane row's: a replaying
// pass takes the items the last one left for every popup that no row of the
// other panes changed for (whose reasons of the step it keeps too), and works
// out the rules within the pane only. A click then costs the rules of the
// rows it reaches within the pane, however many rules the other panes'
// rows bring. A checkbox is moved by those rules, so it is worked out.
static void _MyApplyIndexed(PassControls& controls, MyContextBlock* context,
                            PDEConstraintIndex* index) {
    if (!controls.keep) {
        _MyApplySteps(controls, context, index, index->passSteps,
                      index->passSteps + index->stepCount);
        return;
    }
    for (SInt32 v = 0; v < controls.visitCount; v++) {
        controls.beginRow(context, kPDEStepOtherPanes, v);
        const SInt32 i = controls.visitedRow(v);
        const PDECTRLTBL& row = context->ctrlTable[i];
        uint64_t* off = controls.now[i].off;
        OutsideItems& kept = index->outsideItems[i];
        if (row.menu && controls.replay &&
            !(controls.dirty[i] & (kPDERowRecounted | kPDERowOutside))) {
            std::memcpy(off, kept.off, sizeof kept.off);
            continue;
        }
        const RowPlan& plan = index->plans[i];
        const PassStep* first = index->passSteps + plan.passOutside;
        _MyApplySteps(controls, context, index, first, first + plan.outsideCount);
        std::memcpy(kept.off, off, sizeof kept.off);
    }
    controls.endStep(context, kPDEStepOtherPanes);
    for (SInt32 v = 0; v < controls.visitCount; v++) {
        controls.beginRow(context, kPDEStepWithinPane, v);
        const RowPlan& plan = index->plans[controls.visitedRow(v)];
        const PassStep* first = index->passSteps + plan.passInside;
        _MyApplySteps(controls, context, index, first, first + plan.insideCount);
    }
    controls.endStep(context, kPDEStepWithinPane);
}

// Every pair, each with every rule: the reference walk.
static void _MyWalkAllPairs(MyContextBlock* context) {
    DirectControls controls;
    const SInt16* ruleData = context->constraints->rules;
    const SInt16 ruleCount = context->constraints->count;
    auto pair = [&](PDECTRLTBL* constrained, PDECTRLTBL* constraining) {
        if (constrained->mainIndex == 0 || constraining->mainIndex == 0 ||
            constrained == constraining)
            return;
        for (SInt16 r = 0; r < ruleCount; r++)
            rule_actions::applyRule(controls, context, constrained, constraining, ruleData, r);
    };
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        for (SInt32 j = 0; j < context->otherCtrlCount; j++)
            pair(&context->ctrlTable[i], &context->otherCtrlTable[j]);
    }
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        for (SInt32 j = 0; j < context->ctrlCount; j++)
            pair(&context->ctrlTable[i], &context->ctrlTable[j]);
    }
}

void Common_ApplyUIConstraintsByPairs(MyContextBlock* context) {
    gPDEOutsideChanges++;
    if (context->constraints) _MyWalkAllPairs(context);
}

void Common_ApplyConstraintsDirectly(MyContextBlock* context, bool indexed) {
    if (!context->constraints) return;
    Common_ForgetPassRecords(context);
    const PDEConstraintIndex* index = indexed ? _MyCurrentIndex(context) : nullptr;
    if (!index) {
        _MyWalkAllPairs(context);
        return;
    }
    DirectControls controls;
    _MyApplyIndexed(controls, context, index);
}

void Common_ApplyUIConstraints(MyContextBlock* context) {
    gPDEOutsideChanges++;
    Common_ApplyConstraintsDirectly(context, true);
}

bool Common_ApplyIndexedConstraints(MyContextBlock* context, PassControls& controls,
                                    bool rowsUnchanged) {
    if (!context->constraints) return false;
    PDEConstraintIndex* index =
        rowsUnchanged && controls.index == context->constraintIndex && controls.index != nullptr
            ? controls.index
            : _MyCurrentIndex(context);
    if (!index) return false;
    _MyApplyIndexed(controls, context, index);
    return true;
}

bool Common_PassRecords(MyContextBlock* context, bool fresh, PassControls* controls) {
    if (!context->constraints || context->ctrlCount <= 0) return false;
    PDEConstraintIndex* index = _MyCurrentIndex(context);
    if (!index) return false;
    if (index->recordCapacity < context->ctrlCount) {
        const size_t rows = static_cast<size_t>(context->ctrlCount);
        _MyFreeRowArrays(index);
        index->records = static_cast<PDERowRecord*>(std::calloc(2 * rows, sizeof(PDERowRecord)));
        index->rowMemo = _MyAllocate<RowMemo>(rows);
        index->moved = static_cast<UInt8*>(std::calloc(rows, 1));
        index->dirty = static_cast<UInt8*>(std::calloc(rows, 1));
        index->pending = _MyAllocate<SInt32>(rows);
        index->visit = _MyAllocate<SInt32>(rows);
        index->marks = _MyAllocate<SInt32>(kPDEStepCount * rows + 1);
        index->lastMarks = _MyAllocate<SInt32>(kPDEStepCount * rows + 1);
        index->runs = _MyAllocate<PDEReasonRun>(kPDEStepCount * rows);
        index->outsideItems = _MyAllocate<OutsideItems>(rows);
        const bool all = index->records && index->rowMemo && index->moved && index->dirty &&
                         index->pending && index->visit && index->marks && index->lastMarks &&
                         index->runs && index->outsideItems;
        index->recordCapacity = all ? context->ctrlCount : 0;
        index->shownValid = false;
        index->memoValid = false;
        if (!all) return false;
    }
    controls->table = context->ctrlTable;
    controls->now = index->records;
    controls->shown = index->records + index->recordCapacity;
    controls->trusted = !fresh && index->shownValid && index->shownChanges == gPDEOutsideChanges;
    controls->index = index;
    controls->moved = index->moved;
    controls->keep = !fresh;
    controls->replay = false;
    controls->active = index->active;
    controls->activeCount = index->activeCount;
    controls->visit = nullptr;
    controls->visitCount = index->activeCount;
    controls->dirty = index->dirty;
    controls->marks = index->marks;
    controls->quiet = false;
    controls->movedNow = false;
    controls->patch = false;
    controls->kept = nullptr;
    controls->keptMarks = index->lastMarks;
    controls->openSlot = -1;
    controls->openFrom = 0;
    controls->openFlags = nullptr;
    controls->runs = index->runs;
    controls->runCount = 0;
    controls->step = kPDEStepFixed;
    index->rulesLookedAt = 0;
    // What the last pass left can be replayed only by a pass that trusts it.
    if (!controls->trusted) index->memoValid = false;
    // Whatever happens from here on, the record is what this pass hands over.
    index->shownValid = true;
    index->shownChanges = gPDEOutsideChanges;
    return true;
}

void Common_ForgetPassRecords(MyContextBlock* context) {
    if (context->constraintIndex) {
        context->constraintIndex->shownValid = false;
        context->constraintIndex->memoValid = false;
    }
}

// A click changes the values of the rows clicked, and a caller may set any
// row's value or option between passes; the rows' option lists, their
// states and defaults change only in a full pass, or through an operation
// that counts as an outside change or notes the change
// (Common_NoteRowsChanged), and either kind leaves nothing to replay. So a
// row whose option, value and defaults are what the last click left, which
// that pass did not move, and which no such row constrains, reads in this
// pass what it read in the last one: the pass would do to it exactly what
// the last one did, and no row it constrains sees it change. Every other row
// is dirty and is worked out, in pass order.
void Common_PlanReplay(MyContextBlock* context, PassControls* controls) {
    PDEConstraintIndex* index = controls->index;
    PDEReasonLog* log = context->reasons;
    const Boolean off = log == nullptr || log->off;
    if (!index || !index->memoValid || !controls->trusted || !index->planValid ||
        off != index->memoOff || (log != nullptr && log->passes != index->memoPasses + 1))
        return;
    const SInt32 rows = context->ctrlCount;
    SInt32 pendingCount = 0;
    for (SInt32 a = 0; a < index->activeCount; a++) {
        const SInt32 i = index->active[a];
        const PDECTRLTBL& row = context->ctrlTable[i];
        const RowMemo& memo = index->rowMemo[i];
        const bool recounted = row.optionCount != memo.optionCount;
        // What the rows it constrains read of it.
        const bool changed =
            index->moved[i] || row.curOption != memo.curOption || row.defOption != memo.defOption;
        const bool dirty = recounted || changed || row.defValue != memo.defValue ||
                           GetControlValue(row.control) != memo.value;
        index->dirty[i] =
            static_cast<UInt8>((recounted ? kPDERowRecounted : 0) | (changed ? kPDERowChanged : 0) |
                               (dirty ? kPDERowDirty : 0));
        if (dirty) index->pending[pendingCount++] = i;
    }
    auto spread = [&](SInt32 from) {
        const UInt8 by = from >= rows                                 ? kPDERowOutside
                         : (index->dirty[from] & kPDERowChanged) != 0 ? kPDERowInside
                                                                      : 0;
        for (SInt32 k = index->constrainsFirst[from]; k < index->constrainsFirst[from + 1]; k++) {
            const SInt32 to = index->constrainedBy[k];
            const UInt8 was = index->dirty[to];
            index->dirty[to] = static_cast<UInt8>(was | by | kPDERowDirty);
            if (!(was & kPDERowDirty)) index->pending[pendingCount++] = to;
        }
    };
    for (SInt32 w = 0; w < index->watchedCount; w++) {
        const SInt32 j = index->watched[w];
        const PDECTRLTBL& row = context->otherCtrlTable[j];
        if (row.curOption != index->otherMemo[2 * w] ||
            row.defOption != index->otherMemo[2 * w + 1])
            spread(rows + j);
    }
    while (pendingCount > 0)
        spread(index->pending[--pendingCount]);

    SInt32 visitCount = 0;
    for (SInt32 a = 0; a < index->activeCount; a++) {
        if (index->dirty[index->active[a]] & kPDERowDirty) index->visit[visitCount++] = a;
    }
    // Even with every row dirty the reasons of the fixed restrictions are
    // replayed.
    if (!off) {
        // The last log waits aside for the runs noted meanwhile.
        std::swap(log->records, index->lastReasons);
        std::swap(log->capacity, index->lastReasonCapacity);
        controls->kept = index->lastReasons;
        controls->patch = true;
    }
    controls->visit = index->visit;
    controls->visitCount = visitCount;
    controls->replay = true;
}

// Records from..from + count of the log to `to`, as far as the room goes.
static void _MyMoveRecords(PDEReasonRecord* records, SInt32 room, SInt32 to,
                           const PDEReasonRecord* from, SInt32 count) {
    if (to + count > room) count = room - to;
    if (count > 0)
        std::memmove(records + to, from, sizeof(PDEReasonRecord) * static_cast<size_t>(count));
}

// Adds shift to count marks, eight at a time where it can.
static void _MyShiftMarks(SInt32* marks, SInt32 count, SInt32 shift) {
    SInt32 q = 0;
    for (; q + 8 <= count; q += 8) {
        for (SInt32 k = 0; k < 8; k++)
            marks[q + k] += shift;
    }
    for (; q < count; q++)
        marks[q] += shift;
}

// The runs that changed length go where the old ones were, and what lies
// between two of them in the last log (runs of unchanged length, already in
// place, among it) moves as one block by as much as the runs before it grew:
// the blocks that move down are moved first, from the front, then those that
// move up, from the back, so that no block is written over before it has
// moved. The new runs go in last. Only the steps before notRun wrote runs.
void Common_PatchReasons(MyContextBlock* context, PassControls* controls, PDEPassStep notRun) {
    if (!controls->patch) return;
    controls->patch = false;
    PDEConstraintIndex* index = controls->index;
    PDEReasonLog* log = context->reasons;
    const PDEReasonRecord* fresh = log->records;
    std::swap(log->records, index->lastReasons);
    std::swap(log->capacity, index->lastReasonCapacity);

    SInt32* marks = index->lastMarks;
    const PDEReasonRun* runs = controls->runs;
    const SInt32 runCount = controls->runCount;
    const SInt32 end = notRun * controls->activeCount;
    SInt32 grown = 0;
    for (SInt32 r = 0; r < runCount; r++)
        grown += runs[r].growth;
    const SInt32 count = marks[end] + grown;
    while (count > log->capacity) {
        if (!Common_GrowReasons(log)) {
            log->lost = true;
            break;
        }
    }
    PDEReasonRecord* records = log->records;
    const SInt32 room = count < log->capacity ? count : log->capacity;
    log->count = room;
    if (runCount == 0) return;
    SInt32 shift = 0;
    for (SInt32 r = 0; r < runCount; r++) {
        shift += runs[r].growth;
        const SInt32 from = marks[runs[r].slot + 1];
        const SInt32 upTo = r + 1 < runCount ? marks[runs[r + 1].slot] : marks[end];
        if (shift < 0) _MyMoveRecords(records, room, from + shift, records + from, upTo - from);
    }
    shift = grown;
    for (SInt32 r = runCount - 1; r >= 0; r--) {
        const SInt32 from = marks[runs[r].slot + 1];
        const SInt32 upTo = r + 1 < runCount ? marks[runs[r + 1].slot] : marks[end];
        if (shift > 0) _MyMoveRecords(records, room, from + shift, records + from, upTo - from);
        shift -= runs[r].growth;
    }
    for (SInt32 r = 0; r < runCount; r++) {
        // shift is back at 0 here
        _MyMoveRecords(records, room, marks[runs[r].slot] + shift, fresh + runs[r].from,
                       runs[r].length);
        shift += runs[r].growth;
    }
    // The marks last, the moves above read the old ones: those after each
    // run by the growth of the runs before them.
    shift = 0;
    for (SInt32 r = 0; r < runCount; r++) {
        shift += runs[r].growth;
        const SInt32 upTo = r + 1 < runCount ? runs[r + 1].slot : end;
        _MyShiftMarks(marks + runs[r].slot + 1, upTo - runs[r].slot, shift);
    }
    R4400_INVARIANT(log->lost || marks[end] == log->count,
                    "the patched marks end at the log's end");
}

void Common_RememberPass(MyContextBlock* context, const PassControls& controls, bool click) {
    PDEConstraintIndex* index = controls.index;
    const PDEReasonLog* log = context->reasons;
    // Only a click is remembered: a full pass reads the tickets between its
    // steps, which the memo does not see.
    if (!click || !index->planValid || (log != nullptr && log->lost)) {
        index->memoValid = false;
        return;
    }
    for (SInt32 v = 0; v < controls.visitCount; v++) {
        const SInt32 i = controls.visitedRow(v);
        const PDECTRLTBL& row = context->ctrlTable[i];
        index->rowMemo[i] = RowMemo{row.curOption, GetControlValue(row.control), row.defOption,
                                    row.defValue, row.optionCount};
    }
    for (SInt32 w = 0; w < index->watchedCount; w++) {
        const PDECTRLTBL& row = context->otherCtrlTable[index->watched[w]];
        index->otherMemo[2 * w] = row.curOption;
        index->otherMemo[2 * w + 1] = row.defOption;
    }
    // A replaying pass moved the last marks along with its log.
    if (!controls.replay) std::swap(index->marks, index->lastMarks);
    index->memoOff = log == nullptr || log->off;
    index->memoPasses = log != nullptr ? log->passes : 0;
    index->memoValid = true;
}

SInt32 Common_RulesLookedAt(const MyContextBlock* context) {
    return context && context->constraintIndex ? context->constraintIndex->rulesLookedAt : -1;
}

void Common_FreeConstraintIndex(MyContextBlock* context) {
    if (!context) return;
    _MyFreeIndex(context->constraintIndex);
    context->constraintIndex = nullptr;
}
