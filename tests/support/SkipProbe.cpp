// A program whose only test skips, to show that skips cannot pass unseen:
// run by CTest under CI's setting, it must fail and name the skip.

#include <gtest/gtest.h>

TEST(SkipProbe, Skips)
{
    GTEST_SKIP() << "the probe skips";
}
