/*
 * Checks pipeline::ConnectableCollection by giving it RecordingSink stages, which write each
 * configuration call and their own deletion into a shared Log, and then comparing that log with
 * the expected sequence. The expected logs show that setProperty, connect and disconnect reach the
 * stages from the last added to the first. Destroying or clearing the collection deletes the
 * stages in that same reverse order. Further cases cover a null stage handed to add, keys matched
 * by address, and exceptions thrown by a stage.
 */
#include "pipeline/ConnectableCollection.h"

#include "RecordingStages.h"
#include "base/Exceptions.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace pipeline_test;

namespace {

TEST(ConnectableCollection, BroadcastsAndDeletesFromTheLastAddedStage)
{
    Log log;
    {
        pipeline::ConnectableCollection stages;
        // The collection takes these raw pointers and deletes them when it is destroyed at the end
        // of the inner scope, which is why the deletion entries come last.
        stages.add(new RecordingSink("A", log));
        stages.add(new RecordingSink("B", log));
        stages.add(new RecordingSink("C", log));
        int value = 7;
        stages.setProperty(knownKey, &value);
        stages.connect();
        stages.disconnect();
    }
    EXPECT_EQ(log, (Log{"C:key 7", "B:key 7", "A:key 7", "C:connect", "B:connect", "A:connect", "C:disconnect",
                        "B:disconnect", "A:disconnect", "C:deleted", "B:deleted", "A:deleted"}));
}

TEST(ConnectableCollection, ClearDeletesEveryStageAndLeavesTheCollectionUsable)
{
    Log log;
    pipeline::ConnectableCollection stages;
    stages.add(new RecordingSink("A", log));
    stages.add(new RecordingSink("B", log));
    stages.clear();
    EXPECT_TRUE(stages.empty());
    EXPECT_EQ(log, (Log{"B:deleted", "A:deleted"}));

    log.clear();
    stages.add(new RecordingSink("D", log));
    stages.connect();
    EXPECT_EQ(log, (Log{"D:connect"}));
}

TEST(ConnectableCollection, AddAnswersTheStageAndLeavesANullStageOut)
{
    Log log;
    pipeline::ConnectableCollection stages;
    auto* sink = new RecordingSink("A", log);
    EXPECT_EQ(stages.add(sink), sink);
    // A null stage is returned as given and is not stored, so the later connect reaches only A.
    EXPECT_EQ(stages.add(static_cast<RecordingSink*>(nullptr)), nullptr);
    stages.connect();
    EXPECT_EQ(log, (Log{"A:connect"}));
}

TEST(ConnectableCollection, KeysAreRecognisedByIdentityOnly)
{
    // The same text at another address is another key.
    char sameText[] = "verifier:KNOWN";
    ASSERT_STREQ(sameText, knownKey);
    ASSERT_NE(static_cast<const char*>(sameText), static_cast<const char*>(knownKey));
    // The empty string is a third text whose address differs from the key's. Each key gets a fresh
    // log and collection, so no key's silence can hide behind another's.
    const char* const unknownKeys[] = {sameText, "verifier:OTHER", ""};

    for (const char* key : unknownKeys) {
        Log log;
        pipeline::ConnectableCollection stages;
        stages.add(new RecordingSink("A", log));
        int value = 1;
        stages.setProperty(key, &value);
        EXPECT_TRUE(log.empty()) << "key \"" << key << "\"";
    }
}

class ThrowingStage : public pipeline::Sink<int> {
public:
    void connect() override { throw RuntimeException("%s", "cannot connect"); }
    bool put(int*) override { throw RuntimeException("%s", "cannot take item"); }
};

TEST(ConnectableCollection, ExceptionsPassThroughAndStagesAreStillDeleted)
{
    Log log;
    {
        pipeline::ConnectableCollection stages;
        stages.add(new RecordingSink("A", log));
        // add returns its argument with its own static type, so stages can still be linked after
        // the collection owns them.
        auto* thrower = stages.add(new ThrowingStage);
        auto* head = stages.add(new RecordingFilter("head", log));
        head->setSink(thrower);

        // ThrowingStage is not a Recorder, so its deletion never shows in the log. The throw
        // leaves the collection usable and all three stages owned.
        EXPECT_THROW(stages.connect(), RuntimeException);
        int item = 3;
        try {
            // The filter hands the item to thrower, whose exception must reach this point
            // unchanged, with its own message.
            head->put(&item);
            ADD_FAILURE() << "the stage's exception was swallowed";
        } catch (const RuntimeException& e) {
            EXPECT_STREQ(e.what(), "cannot take item");
        }
    }
    // The head connected before the throw; A, behind the thrower, never did.
    EXPECT_EQ(log, (Log{"head:connect", "head:put 3", "head:deleted", "A:deleted"}));
}

} // namespace
