#ifndef VELMORA_MAIN_H
#define VELMORA_MAIN_H

// Start-up, main loop, shutdown and the command line.

// Parses every argument after the program name; 0 after printing the usage text for an
// unknown switch (a switch missing its argument counts as unknown), else 1.
int handleCommandLineArguments(int argc, char **argv);
// The whole run: start-up, main loop, shutdown; returns the exit status.
int systemMain(int argc, char **argv);

struct StartupSettings {
    int mute;
    int fullscreen;
    int windowWidth, windowHeight;
    int noMenu;
    int startPositionRequested;
    float startPosition;
};
const StartupSettings &getStartupSettings();
// Returns the settings to their initial values. For tests.
void resetStartupSettings();

// The start-up song and the demo length that the scripts set.
void setPlaylistMusic(const char *name);
const char *getPlaylistMusic();
void setPlaylistLength(const char *timeText);
float getPlaylistLength();

#endif
