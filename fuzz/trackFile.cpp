// Fuzz target: sync track files.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzTrackFile, false)
