// Fuzz target: script text against the engine's script functions.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzScript, true)
