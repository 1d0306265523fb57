// Fuzz target: the command line.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzCommandLine, false)
