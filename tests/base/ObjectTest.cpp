/*
 * Tests the intrusive reference count that ObjectRef keeps on base::Object. Copies raise the
 * count, and dropping the last holder releases the object through its virtual destroy. Tracked and
 * CountingDestroy report this through a counter owned by the test.
 */
#include "base/Object.h"

#include <gtest/gtest.h>

namespace {

struct Tracked : base::Object {
    explicit Tracked(int& destroyed) : destroyed(destroyed) {}
    ~Tracked() override { ++destroyed; }
    int& destroyed;
};

TEST(ObjectRef, CountsHoldersAndDestroysAtZero)
{
    int destroyed = 0;
    auto* object = new Tracked(destroyed);
    EXPECT_EQ(object->refCount(), 0);
    {
        base::ObjectRef<Tracked> first(object);
        base::ObjectRef<Tracked> second = first;
        EXPECT_EQ(object->refCount(), 2);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(ObjectRef, SelfAssignmentKeepsTheObject)
{
    int destroyed = 0;
    base::ObjectRef<Tracked> ref(new Tracked(destroyed));
    ref.assign(ref.get());
    auto& alias = ref;
    ref = alias;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(ref->refCount(), 1);
}

TEST(ObjectRef, AssigningNullOverLastReferenceDestroys)
{
    int destroyed = 0;
    base::ObjectRef<Tracked> ref(new Tracked(destroyed));
    ref = nullptr;
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(ref);
}

TEST(ObjectRef, AssignmentMovesBetweenObjects)
{
    int destroyed = 0;
    base::ObjectRef<Tracked> a(new Tracked(destroyed));
    base::ObjectRef<Tracked> b(new Tracked(destroyed));
    Tracked* kept = b.get();
    // a's old object loses its only holder and is destroyed, while b's object is now held by both
    // references.
    a = b;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept->refCount(), 2);
}

struct CountingDestroy : base::Object {
    explicit CountingDestroy(int& calls) : calls(calls) {}
    void destroy() override { ++calls; }
    int& calls;
};

TEST(ObjectRef, ReleaseCallsOverriddenDestroy)
{
    int calls = 0;
    CountingDestroy object(calls);
    { base::ObjectRef<CountingDestroy> ref(&object); }
    EXPECT_EQ(calls, 1);
}

} // namespace
