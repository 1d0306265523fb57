// Fuzz target: data paths a script names.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzPaths, false)
