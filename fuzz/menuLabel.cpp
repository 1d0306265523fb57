// Fuzz target: menu labels.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzMenuLabel, true)
