// Fuzz target: GLSL shaders, checked, compiled by the driver, linked and drawn.
#include "fuzzEntries.h"

VELMORA_FUZZ_TARGET(fuzzShader, true)
