#pragma once
// What the pass that completed last leaves: the engine model from the
// journal equals its policy, the stored file holds it, no record is left.
#include <gtest/gtest.h>

#include <functional>

#include "testkit/EngineModel.h"
#include "tests/lifecycle/PolicyHost.h"
#include "tests/store/TestFolder.h"

namespace lifecycle {

inline void ExpectEngineAndStoreHold(const PolicyHost& host, const IgnoreRuleVector& policy)
{
    testmodel::EngineModel model;
    model.Apply(host.Journal());
    const testmodel::ModelDifference difference = testmodel::Compare(model, policy);
    EXPECT_TRUE(difference.Empty()) << difference.Describe();
    EXPECT_TRUE(SameRules(host.StoredRules(), policy)) << "the stored file holds another policy";
    EXPECT_FALSE(storetest::Exists(host.PendingPath())) << "a record is left";
}

// Of policies 0 to count - 1, each ending in a rule of its own, the one
// whose last rule the engine received last; -1 when none.
inline int LastSentPolicy(const PolicyHost& host, const std::function<IgnoreRuleVector(int)>& policy, int count)
{
    const std::vector<engine::JournalEntry> journal = host.Journal();
    for (int k = 0; k < count && !journal.empty(); ++k) {
        if (FoldedAscii(journal.back().path) == FoldedAscii(policy(k).back().fileName))
            return k;
    }
    return -1;
}

} // namespace lifecycle
