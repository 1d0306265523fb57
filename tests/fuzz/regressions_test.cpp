#include "fuzz/fuzzReplay.h"

// A crash or a sanitizer report here is a reader failing on an input it once failed on, or on a seed.
TEST(FuzzRegressionTest, ReadersWithoutOpenGlTakeEverySeedAndEveryInputThatOnceFailed) { replayFuzzTargets(false); }
