// Fuzz target: TrueType font files.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzTrueTypeFont, false)
