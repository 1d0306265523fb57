#ifndef VELMORA_GL_QUERY_COUNTER_H
#define VELMORA_GL_QUERY_COUNTER_H

// Counts the state queries (glGetIntegerv, glGetString, glIsEnabled) the engine makes: the test
// program defines those entry points itself, passing each call on to the driver.

// Starts counting from zero.
void glQueryCountStart();
// The queries made since glQueryCountStart; counting stops.
int glQueryCountStop();

#endif
