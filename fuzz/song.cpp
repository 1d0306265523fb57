// Fuzz target: song files through the analysis decode and the mixer.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzSong, false)
