#ifndef VELMORA_MAIN_H
#define VELMORA_MAIN_H

// Start-up, main loop and shutdown.

// The whole run: start-up, main loop, shutdown; returns the exit status.
int systemMain(int argc, char **argv);

#endif
