#ifndef VELMORA_MAIN_H
#define VELMORA_MAIN_H

// Start-up, main loop and shutdown.

// Keeps memory freed by the process for its next use instead of handing it back to the
// system: the rasteriser allocates and frees megabytes per draw, and faulting them in again
// every frame made a script drawing 100,000 vertices six times slower. Called first by
// systemMain.
void systemKeepFreedMemory();

// The whole run: start-up, main loop, shutdown; returns the exit status.
int systemMain(int argc, char **argv);

#endif
