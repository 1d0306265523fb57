#ifndef VELMORA_SYNC_EDITOR_H
#define VELMORA_SYNC_EDITOR_H

// The editor connection, Rocket's protocol over TCP: the demo greets with "hello, synctracker!",
// the editor answers "hello, demo!", then commands of one byte with big-endian arguments.

const int SYNC_DEFAULT_EDITOR_PORT = 1338;
// While no editor answers, connecting is tried again after this many milliseconds.
const int SYNC_RETRY_MILLISECONDS = 2000;

// Sets the editor's address from "HOST:PORT" and switches the connection on also outside tool
// mode; 0 (changing nothing) for a text that is not HOST:PORT with a port of 1 to 65535.
int syncSetEditorAddress(const char *address);
// Once per frame, from syncPoll. In tool mode or with an address given: connects or retries,
// greets, announces new tracks, applies the editor's commands, reports the row while playing.
// Never waits on the network.
void syncEditorPoll();
// 1 while an editor is connected and greeted.
int syncIsConnected();
// Closes the connection and forgets the editor's address. For syncReset.
void syncEditorReset();

#endif
