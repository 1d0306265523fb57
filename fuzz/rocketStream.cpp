// Fuzz target: the sync editor's stream.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzRocketStream, false)
