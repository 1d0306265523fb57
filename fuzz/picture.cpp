// Fuzz target: PNG pictures, decoded and uploaded.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzPicture, true)
