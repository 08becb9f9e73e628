// Arrays and dictionaries: ownership through callbacks, order, replacement.
#include "cf_refs.h"
#include "leak_check.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::utf8Of;

// Checks arrays and dictionaries through their C interface, watching retain counts to see who owns
// an element and comparing key lists to see the order. Standard callbacks make a collection retain
// and compare its contents as objects; null callbacks make it store bare pointers. Strings made at
// run time are used wherever an equal but distinct object is needed, since a repeated CFSTR
// literal may be the same pointer. The last tests grow dictionaries to hundreds and then thousands
// of entries, first for correctness and then for speed.
class CollectionTest : public LeakCheckedTest {};

TEST_F(CollectionTest, StandardCallbacksRetainAndNullCallbacksDoNot) {
    // Starts with one reference, held by the test, which the counts below build on.
    Owned<CFStringRef> value(makeUTF8("element"));
    Owned<CFMutableArrayRef> owning(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    Owned<CFMutableArrayRef> borrowing(CFArrayCreateMutable(nullptr, 0, nullptr));
    CFArrayAppendValue(owning.get(), value.get());
    EXPECT_EQ(CFGetRetainCount(value.get()), 2);
    CFArrayAppendValue(borrowing.get(), value.get());
    // Still 2: one from the test and one from the owning array. The borrowing array added none.
    EXPECT_EQ(CFGetRetainCount(value.get()), 2);
    CFArrayRemoveAllValues(owning.get());
    EXPECT_EQ(CFGetRetainCount(value.get()), 1);
    // The borrowing array still holds the pointer, which stays valid because value is declared
    // first and so is destroyed last.
    EXPECT_EQ(CFArrayGetCount(borrowing.get()), 1);
}

TEST_F(CollectionTest, ArrayIndexesOutsideTheArrayGiveNull) {
    const void* values[] = {CFSTR("a"), CFSTR("b")};
    Owned<CFArrayRef> array(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 1), CFSTR("b"));
    // With two elements, index 2 is the first one past the end.
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 2), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), -1), nullptr);
    // An immutable array refuses to grow.
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(array.get()), CFSTR("c"));
    EXPECT_EQ(CFArrayGetCount(array.get()), 2);
}

// An array holds a few values in itself and moves them out as it grows:
// each value is kept once, in order, across that move and after a clear.
TEST_F(CollectionTest, ArraysKeepEveryValueInOrderAsTheyGrow) {
    for (size_t count : {0u, 1u, 4u, 5u, 9u, 100u}) {
        std::vector<Owned<CFStringRef>> strings;
        std::vector<const void*> values;
        for (size_t i = 0; i < count; ++i) {
            strings.emplace_back(makeUTF8(std::to_string(i)));
            values.push_back(strings.back().get());
        }
        Owned<CFMutableArrayRef> grown(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        for (int round = 0; round < 2; ++round) {
            // The second round fills the array again after it was cleared.
            CFArrayRemoveAllValues(grown.get());
            for (const void* value : values)
                CFArrayAppendValue(grown.get(), value);
        }
        Owned<CFArrayRef> made(CFArrayCreate(nullptr, values.data(), static_cast<CFIndex>(count),
                                             &kCFTypeArrayCallBacks));
        ASSERT_EQ(CFArrayGetCount(grown.get()), static_cast<CFIndex>(count));
        ASSERT_EQ(CFArrayGetCount(made.get()), static_cast<CFIndex>(count));
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(CFArrayGetValueAtIndex(grown.get(), static_cast<CFIndex>(i)), values[i])
                << count << " values, at " << i;
            EXPECT_EQ(CFGetRetainCount(values[i]), 3) << count << " values, at " << i;
        }
        EXPECT_TRUE(CFEqual(grown.get(), made.get())) << count;
        grown.reset();
        made.reset();
        for (const void* value : values)
            EXPECT_EQ(CFGetRetainCount(value), 1) << count;
    }
}

TEST_F(CollectionTest, ArraysCompareElementByElement) {
    const void* left[] = {CFSTR("a"), CFSTR("b")};
    // Equal text in a separately created object, so the arrays match only if their elements are
    // compared by content.
    Owned<CFStringRef> madeB(makeUTF8("b"));
    const void* right[] = {CFSTR("a"), madeB.get()};
    const void* shorter[] = {CFSTR("a")};
    Owned<CFArrayRef> a(CFArrayCreate(nullptr, left, 2, &kCFTypeArrayCallBacks));
    Owned<CFArrayRef> b(CFArrayCreate(nullptr, right, 2, &kCFTypeArrayCallBacks));
    // A prefix of the first array, so the difference in length alone must make them unequal.
    Owned<CFArrayRef> c(CFArrayCreate(nullptr, shorter, 1, &kCFTypeArrayCallBacks));
    EXPECT_TRUE(CFEqual(a.get(), b.get()));
    EXPECT_FALSE(CFEqual(a.get(), c.get()));
}

// Lists the keys in the order the dictionary reports them. The keys must be strings, and they are
// borrowed, so none is released.
std::vector<std::string> keysOf(CFDictionaryRef dict) {
    // Sized beforehand because the call below writes one pointer per entry into it.
    std::vector<const void*> keys(static_cast<size_t>(CFDictionaryGetCount(dict)));
    CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
    std::vector<std::string> texts;
    for (const void* key : keys)
        texts.push_back(utf8Of(static_cast<CFStringRef>(key)));
    return texts;
}

TEST_F(CollectionTest, DictionaryReplacesValuesAndKeepsInsertionOrder) {
    Owned<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    Owned<CFStringRef> first(makeUTF8("Staple"));
    Owned<CFStringRef> second(makeUTF8("Punch"));
    CFDictionarySetValue(dict.get(), CFSTR("QZStaple"), first.get());
    CFDictionarySetValue(dict.get(), CFSTR("QZPunch"), CFSTR("None"));
    CFDictionarySetValue(dict.get(), CFSTR("QZFold"), CFSTR("None"));
    EXPECT_EQ(CFGetRetainCount(first.get()), 2);

    // The key is found by value, not by pointer; the old value is released.
    Owned<CFStringRef> sameKey(makeUTF8("QZStaple"));
    CFDictionarySetValue(dict.get(), sameKey.get(), second.get());
    EXPECT_EQ(CFGetRetainCount(first.get()), 1);
    // Compares pointers: the dictionary hands back the very object that was stored.
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), CFSTR("QZStaple")), second.get());
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 3);
    // Replacing a value leaves its key in the first position.
    EXPECT_EQ(keysOf(dict.get()), (std::vector<std::string>{"QZStaple", "QZPunch", "QZFold"}));

    // Setting the value a key already has must not free it on the way.
    CFDictionarySetValue(dict.get(), CFSTR("QZStaple"), second.get());
    // One reference from the test and one from the dictionary; storing the same value again must
    // not change that.
    EXPECT_EQ(CFGetRetainCount(second.get()), 2);

    CFDictionaryRemoveValue(dict.get(), CFSTR("QZPunch"));
    EXPECT_FALSE(CFDictionaryContainsKey(dict.get(), CFSTR("QZPunch")));
    // Unlike a replacement, removing a key and setting it again moves it to the end.
    CFDictionarySetValue(dict.get(), CFSTR("QZPunch"), CFSTR("2"));
    EXPECT_EQ(keysOf(dict.get()), (std::vector<std::string>{"QZStaple", "QZFold", "QZPunch"}));

    CFDictionaryRemoveAllValues(dict.get());
    EXPECT_EQ(CFGetRetainCount(second.get()), 1);
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 0);
}

TEST_F(CollectionTest, DictionaryWithNullCallbacksUsesPointers) {
    static const char keyA[] = "a";
    std::string keyB = "a"; // equal text, other pointer
    Owned<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    // The number 1 is no valid address. That works here because null value callbacks neither
    // retain nor follow the pointer.
    CFDictionarySetValue(dict.get(), keyA, reinterpret_cast<const void*>(1));
    EXPECT_TRUE(CFDictionaryContainsKey(dict.get(), keyA));
    EXPECT_FALSE(CFDictionaryContainsKey(dict.get(), keyB.c_str()));
}

TEST_F(CollectionTest, MutableCopyIsIndependentAndEqual) {
    const void* keys[] = {CFSTR("k1"), CFSTR("k2")};
    const void* values[] = {CFSTR("v1"), CFSTR("v2")};
    Owned<CFDictionaryRef> original(CFDictionaryCreate(nullptr, keys, values, 2,
                                                       &kCFTypeDictionaryKeyCallBacks,
                                                       &kCFTypeDictionaryValueCallBacks));
    Owned<CFMutableDictionaryRef> copy(CFDictionaryCreateMutableCopy(nullptr, 0, original.get()));
    EXPECT_TRUE(CFEqual(original.get(), copy.get()));
    // Changes the copy alone; the pointer check on the original below confirms that its entry was
    // left as it was.
    CFDictionarySetValue(copy.get(), CFSTR("k2"), CFSTR("changed"));
    EXPECT_FALSE(CFEqual(original.get(), copy.get()));
    EXPECT_EQ(CFDictionaryGetValue(original.get(), CFSTR("k2")), CFSTR("v2"));
    // An immutable dictionary refuses changes.
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(original.get()), CFSTR("k3"),
                         CFSTR("v"));
    EXPECT_EQ(CFDictionaryGetCount(original.get()), 2);
}

// Equality holds both ways or neither: one dictionary holding all of the
// other's entries and more is not equal to it.
TEST_F(CollectionTest, DictionariesAreEqualOnlyWithTheSameEntriesEitherWay) {
    auto make = [](std::vector<std::pair<CFStringRef, CFStringRef>> entries) {
        CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        for (const auto& [key, value] : entries)
            CFDictionarySetValue(dict, key, value);
        return Owned<CFMutableDictionaryRef>(dict);
    };
    const struct {
        const char* what;
        Owned<CFMutableDictionaryRef> left, right;
        bool equal;
    } cases[] = {
        {"same entries in another order",
         make({{CFSTR("a"), CFSTR("1")}, {CFSTR("b"), CFSTR("2")}}),
         make({{CFSTR("b"), CFSTR("2")}, {CFSTR("a"), CFSTR("1")}}), true},
        {"one more entry", make({{CFSTR("a"), CFSTR("1")}}),
         make({{CFSTR("a"), CFSTR("1")}, {CFSTR("b"), CFSTR("2")}}), false},
        {"another value", make({{CFSTR("a"), CFSTR("1")}}), make({{CFSTR("a"), CFSTR("2")}}),
         false},
        {"empty and not", make({}), make({{CFSTR("a"), CFSTR("1")}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bool(CFEqual(c.left.get(), c.right.get())), c.equal) << c.what;
        EXPECT_EQ(bool(CFEqual(c.right.get(), c.left.get())), c.equal) << c.what << ", reversed";
    }
}

// Keys whose hashes all collide still find their own entries.
CFHashCode sameHashForAll(const void*) {
    // A constant still obeys the rule that equal keys have equal hashes, so lookups stay correct
    // but must tell keys apart by the equal callback.
    return 7;
}

TEST_F(CollectionTest, ManyEntriesKeepTheirOrderThroughGrowthAndRemoval) {
    // Copies the standard callbacks and swaps the hash, so retaining, releasing and comparing stay
    // the same in both rounds.
    CFDictionaryKeyCallBacks colliding = kCFTypeDictionaryKeyCallBacks;
    colliding.hash = sameHashForAll;
    for (const CFDictionaryKeyCallBacks* callbacks :
         {&kCFTypeDictionaryKeyCallBacks,
          static_cast<const CFDictionaryKeyCallBacks*>(&colliding)}) {
        Owned<CFMutableDictionaryRef> dict(
            CFDictionaryCreateMutable(nullptr, 0, callbacks, &kCFTypeDictionaryValueCallBacks));
        const int count = 600;
        // A deque grows at its end without moving existing elements, so the owning handles stay
        // where they are.
        std::deque<Owned<CFStringRef>> keys;
        for (int i = 0; i < count; ++i) {
            keys.emplace_back(makeUTF8("key" + std::to_string(i)));
            CFDictionarySetValue(dict.get(), keys.back().get(), keys.back().get());
        }
        // Every third key goes, and comes back at the end; every fifth gets
        // a new value in place.
        std::vector<std::string> expected;
        // Of the 600 keys, the 400 that stay come first as key1, key2, key4 and so on; the 200
        // removed ones follow as key0, key3, key6 when they are set again.
        for (int i = 0; i < count; ++i) {
            if (i % 3 == 0)
                CFDictionaryRemoveValue(dict.get(), keys[i].get());
            else
                expected.push_back("key" + std::to_string(i));
        }
        for (int i = 0; i < count; i += 3) {
            CFDictionarySetValue(dict.get(), keys[i].get(), keys[i].get());
            expected.push_back("key" + std::to_string(i));
        }
        // Replacement does not move a key, so the expected list needs no change, even for key0 and
        // key15, which were also removed and set again.
        for (int i = 0; i < count; i += 5)
            CFDictionarySetValue(dict.get(), keys[i].get(), CFSTR("replaced"));
        EXPECT_EQ(keysOf(dict.get()), expected);
        for (int i = 0; i < count; ++i) {
            // A new string for each lookup, so an entry is found by content and not by the stored
            // pointer.
            Owned<CFStringRef> probe(makeUTF8("key" + std::to_string(i)));
            const void* value = CFDictionaryGetValue(dict.get(), probe.get());
            ASSERT_NE(value, nullptr) << i;
            EXPECT_EQ(utf8Of(value), i % 5 == 0 ? "replaced" : "key" + std::to_string(i));
        }
        // With 600 entries this is key600, one past the last key inserted.
        Owned<CFStringRef> absent(makeUTF8("key" + std::to_string(count)));
        EXPECT_FALSE(CFDictionaryContainsKey(dict.get(), absent.get()));
    }
}

// The entries compared per insertion and per lookup when count distinct
// keys go into a new dictionary, then are each looked up once.
struct Work {
    double perInsertion;
    double perLookup;
};

Work workFor(const std::deque<Owned<CFNumberRef>>& keys, size_t count) {
    Owned<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (size_t i = 0; i < count; ++i)
        CFDictionarySetValue(dict.get(), keys[i].get(), kCFBooleanTrue);
    const UInt64 inserting = PXDictionaryGetEntriesProbed(dict.get());
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(CFDictionaryGetValue(dict.get(), keys[i].get()), kCFBooleanTrue);
    const UInt64 lookingUp = PXDictionaryGetEntriesProbed(dict.get()) - inserting;
    return {static_cast<double>(inserting) / static_cast<double>(count),
            static_cast<double>(lookingUp) / static_cast<double>(count)};
}

// A dictionary that scans its entries compares a new key with every one
// of them, so the work per key grows with the entries (4,000 per key at
// 8,000); one that indexes them compares each key with a few, however
// many there are (a small one scans its few). Counted, not timed: a busy machine changes no count.
TEST_F(CollectionTest, InsertingGrowsLinearlyWithTheEntries) {
    std::deque<Owned<CFNumberRef>> keys;
    for (size_t i = 0; i < 64000; ++i) {
        SInt64 value = static_cast<SInt64>(i) * 7919;
        keys.emplace_back(CFNumberCreate(nullptr, kCFNumberSInt64Type, &value));
    }
    for (size_t count : {8, 9, 100, 1000, 8000, 64000}) {
        const Work work = workFor(keys, count);
        EXPECT_LT(work.perInsertion, 5.0) << count << " entries";
        EXPECT_LT(work.perLookup, 5.0) << count << " entries";
        // Each key present is found, so every lookup compares at least one.
        EXPECT_GE(work.perLookup, 1.0) << count << " entries";
    }
}

} // namespace
