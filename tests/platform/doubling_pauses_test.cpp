// The pauses between tries: doubling up to the longest, until they add up to
// the budget.
#include "platform/doubling_pauses.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

// Calls Next until it gives no pause, collecting each pause in milliseconds.
std::vector<long long> AllPauses(platform::DoublingPauses& pauses) {
    std::vector<long long> all;
    while (const auto pause = pauses.Next()) all.push_back(pause->count());
    return all;
}

TEST(DoublingPausesTest, DoubleUpToTheLongestAndStopOnceTheyReachTheBudget) {
    platform::DoublingPauses pauses(milliseconds{5}, milliseconds{250}, milliseconds{2000});
    // Worked: 5 through 160 add up to 315; after six pauses of 250 the total is 1815, still below
    // 2000, so a seventh is given, which brings it to 2065. The last pause may overshoot the
    // budget; the pauses stop once the total reaches it.
    EXPECT_EQ(AllPauses(pauses),
              (std::vector<long long>{5, 10, 20, 40, 80, 160, 250, 250, 250, 250, 250, 250, 250}));
    EXPECT_EQ(pauses.Waited(), milliseconds{2065});
    EXPECT_FALSE(pauses.Next()) << "spent for good";
}

TEST(DoublingPausesTest, ABudgetAlreadySpentGivesNoPause) {
    // A zero or negative budget counts as already spent.
    for (const milliseconds budget : {milliseconds{0}, milliseconds{-30}}) {
        platform::DoublingPauses pauses(milliseconds{5}, milliseconds{250}, budget);
        EXPECT_FALSE(pauses.Next()) << budget.count();
        EXPECT_EQ(pauses.Waited(), milliseconds{0});
    }
}

}  // namespace
