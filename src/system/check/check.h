#ifndef VELMORA_CHECK_H
#define VELMORA_CHECK_H

// "--check": finds a demo's script and shader errors without playing it.

// Checks the demo in the working directory: compiles data/js/engine.js, runs its
// processDemoScript() and processPlayer() to learn the effects and shaders, compiles each
// effect's file (its constructor is not run) and, when a window can be opened, compiles and links
// every shader. Prints each error as "file:line:column: message" on standard output, the path
// as seen from where the program started (shownFolder is the demo folder as the user gave it,
// empty for the working directory), then a summary. Returns the exit status: 1 when any error
// was found or logged, else 0.
int checkDemo(const char *shownFolder);

#endif
