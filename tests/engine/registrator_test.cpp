/*
 * Exercises the prioritised listener list and the growing arrays through both their behaviour and
 * their public fields. Listeners append their names to a shared log when the list is processed, so
 * the log's contents show who ran and in what order. The array tests follow capacity, count and
 * the sorted flag across appends, searches and removals, and count destructor calls for the owning
 * variant.
 */
#include "engine/DynArray.h"
#include "engine/Registrator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Recorder : CFrameListener {
    Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void OnFrame() override
    {
        log.push_back(name);
        if (onFrame)
            onFrame();
    }
    // Held by reference so several recorders write to one log; the vector must therefore outlive
    // them.
    std::vector<std::string>& log;
    std::string name;
    // Optional hook run after the name is logged; it lets a test change the list in the middle of
    // processing.
    std::function<void()> onFrame;
};

TEST(Registrator, ProcessesHighestPriorityFirst)
{
    std::vector<std::string> log;
    Recorder low(log, "low"), high(log, "high"), mid(log, "mid");
    Monitor::CRegistrator<CFrameListener> list;
    list.Add(&low, Monitor::kPriorityLow);
    list.Add(&high, Monitor::kPriorityHigh);
    list.Add(&mid, Monitor::kPriorityDefault);
    list.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"high", "mid", "low"}));
}

TEST(Registrator, EqualPrioritiesKeepTheirOrderOfAdding)
{
    std::vector<std::string> log;
    // The list keeps plain pointers to its listeners, so each recorder lives on the heap, where
    // its address stays the same while this vector grows.
    std::vector<std::unique_ptr<Recorder>> recorders;
    Monitor::CRegistrator<CFrameListener> list;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        recorders.push_back(std::make_unique<Recorder>(log, std::to_string(i)));
        list.Add(recorders.back().get(), Monitor::kPriorityDefault);
        expected.push_back(std::to_string(i));
    }
    list.Remove(recorders[5].get());
    expected.erase(expected.begin() + 5);
    list.Process();
    EXPECT_EQ(log, expected);
}

TEST(Registrator, AddTwiceReplacesPriorityAndRemoveDrops)
{
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b"), absent(log, "absent");
    Monitor::CRegistrator<CFrameListener> list;
    list.Add(&a, 1);
    list.Add(&b, 2);
    // A second Add moves the listener instead of duplicating it: a goes from 1 to 3 and so passes
    // b at 2, while the count stays 2.
    list.Add(&a, 3);
    EXPECT_EQ(list.count, 2);
    list.Remove(&absent);
    EXPECT_EQ(list.count, 2);
    list.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    list.Remove(&a);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.entries[0].listener, &b);
}

TEST(Registrator, ExclusiveFirstEntryRunsAlone)
{
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b");
    Monitor::CRegistrator<CFrameListener> list;
    list.Add(&a, Monitor::kPriorityHigh);
    // The exclusive entry sorts ahead of the high one, and being first it stops the processing
    // after itself.
    list.Add(&b, Monitor::kPriorityExclusive);
    list.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST(Registrator, RemovalDuringProcessingTakesEffectAtTheNextStep)
{
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    Monitor::CRegistrator<CFrameListener> list;
    list.Add(&a, 3);
    list.Add(&b, 2);
    list.Add(&c, 1);
    // a runs first with priority 3 and drops b before its turn, so c must come next, neither
    // skipped nor run twice.
    a.onFrame = [&] { list.Remove(&b); };
    list.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

TEST(Registrator, FullTableRefusesNewcomers)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Recorder>> recorders;
    Monitor::CRegistrator<CFrameListener> list;
    // Priorities rise with i, so the 257th listener has the highest of all and is still refused: a
    // full table does not push out a lower entry.
    for (int i = 0; i < 257; ++i) {
        recorders.push_back(std::make_unique<Recorder>(log, "r"));
        list.Add(recorders.back().get(), i);
    }
    EXPECT_EQ(list.count, 256);
    EXPECT_FALSE(list.Contains(recorders.back().get()));
}

int CompareInt(const void* a, const void* b)
{
    // The sign of the difference gives the order, which holds as long as the subtraction cannot
    // overflow, as with the small values used here.
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

TEST(DynArray, GrowsBy32AfterTheFirst16)
{
    CDynArray<int> a;
    EXPECT_EQ(a.capacity, 16);
    for (int i = 0; i < 16; ++i)
        a.Append(i);
    a.Sort(CompareInt);
    EXPECT_TRUE(a.sorted);
    // Append returns the new element's index. The 17th element takes the capacity from 16 to 48,
    // and the sorted flag drops even though 16 happens to fit the order.
    EXPECT_EQ(a.Append(16), 16);
    EXPECT_EQ(a.capacity, 48);
    EXPECT_FALSE(a.sorted);
}

TEST(DynArray, FindSortsFirstAndRemoveKeepsOrder)
{
    CDynArray<int> a;
    for (int v : {5, 3, 9, 1})
        a.Append(v);
    int key = 9;
    // The search sorts 5, 3, 9, 1 into 1, 3, 5, 9 in place, so indices taken before a Find no
    // longer hold after it.
    ASSERT_NE(a.Find(&key, CompareInt), nullptr);
    EXPECT_TRUE(a.sorted);
    EXPECT_EQ(a[0], 1);
    key = 4;
    EXPECT_EQ(a.Find(&key, CompareInt), nullptr);
    // Removes the 3 and closes the gap, leaving 1, 5, 9.
    a.RemoveAt(1);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 5);
    EXPECT_EQ(a[2], 9);
    a.SetCount(2);
    EXPECT_EQ(a.capacity, 2);
}

TEST(DynArray, AppendAfterFreeAllocatesAgain)
{
    CDynArray<int> a;
    for (int i = 0; i < 20; ++i)
        a.Append(i);
    a.Free();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.begin(), a.end());
    EXPECT_EQ(a.Append(7), 0);
    EXPECT_EQ(a[0], 7);
    EXPECT_GE(a.capacity, 1);
}

TEST(DynArray, OwningArrayDeletesItsElements)
{
    // Static because a local class cannot use the automatic variables of the function around it.
    static int destroyed = 0;
    struct Item {
        virtual ~Item() { ++destroyed; }
    };
    {
        // The inner scope ends the array's life before the last check: one item goes through
        // DeleteAt, the other 39 with the array.
        COwningArray<Item> a;
        for (int i = 0; i < 40; ++i)
            a.Append(new Item);
        a.DeleteAt(0);
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 40);
}

} // namespace
