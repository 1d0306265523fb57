// Fuzz target: 3DS models, loaded and drawn.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzModel3ds, true)
