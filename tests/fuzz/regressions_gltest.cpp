#include "fuzz/fuzzReplay.h"
#include "support/glWindow.h"

class FuzzRegressionGlTest : public GlWindowTest {};

// A crash or a sanitizer report here is a reader failing on an input it once failed on, or on a seed.
TEST_F(FuzzRegressionGlTest, DrawingReadersTakeEverySeedAndEveryInputThatOnceFailed) { replayFuzzTargets(true); }
