/*
 * Tests the loading module: counts passed to playerAddResourceCount add up to the loading bar's
 * total, a count whose sum an int cannot hold is refused with one ERROR line and leaves the total
 * as it was, and loadingIsOver reads 1 only between loadingFinish and loadingReset.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/logCapture.h"
#include "system/loading/loading.h"

// The first count is always taken, since its log must be empty; only the second may be refused.
struct CountCase {
    int first, second;
    int total;          // after both
    const char *error;  // the line for the second, "" when it is taken
};

// INT_MAX then 1 sums to 2147483648, past 2147483647, so it is refused and the total stays
// INT_MAX; {5, -3} shows that negative counts lower the total.
const CountCase countCases[] = {
    {3, 4, 7, ""},
    {5, -3, 2, ""},
    {INT_MAX, 0, INT_MAX, ""},
    {INT_MAX, INT_MAX, INT_MAX,
     "ERROR: setResourceCount(2147483647) refused: the loading bar would count 4294967294 resources, past "
     "2147483647\n"},
    {INT_MAX, 1, INT_MAX,
     "ERROR: setResourceCount(1) refused: the loading bar would count 2147483648 resources, past 2147483647\n"},
    {INT_MIN, -1, INT_MIN,
     "ERROR: setResourceCount(-1) refused: the loading bar would count -2147483649 resources, past -2147483648\n"},
};

TEST(Loading, ResourceTotalThatAnIntCannotHoldIsRefused) {
    for (const CountCase &c : countCases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        // Each case starts from a zero total, so an earlier case's sum cannot carry over.
        loadingReset();
        EXPECT_EQ(logOf([&] { playerAddResourceCount(c.first); }), "");
        EXPECT_EQ(logOf([&] { playerAddResourceCount(c.second); }), c.error);
        EXPECT_EQ(getPlayerResourceTotal(), c.total);
    }
    // Leaves no total behind for later tests.
    loadingReset();
}

TEST(Loading, IsOverFromFinishUntilReset) {
    loadingReset();
    EXPECT_EQ(loadingIsOver(), 0);
    // Beginning alone does not end loading.
    loadingBegin();
    EXPECT_EQ(loadingIsOver(), 0);
    loadingFinish();
    EXPECT_EQ(loadingIsOver(), 1);
    loadingReset();
    EXPECT_EQ(loadingIsOver(), 0);
}
