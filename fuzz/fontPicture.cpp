// Fuzz target: the font picture.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzFontPicture, true)
