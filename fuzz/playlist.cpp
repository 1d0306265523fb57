// Fuzz target: playlist files and time texts.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzPlaylist, false)
