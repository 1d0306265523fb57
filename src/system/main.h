#ifndef VELMORA_MAIN_H
#define VELMORA_MAIN_H

// Start-up, main loop, shutdown and the command line.

enum CommandLineResult {
    COMMAND_LINE_UNKNOWN = 0,   // the usage text was printed for an unknown switch
    COMMAND_LINE_OK = 1,
    COMMAND_LINE_HELP = 2,      // "--help" or "-h": the usage text was printed
    COMMAND_LINE_INVALID = 3    // a switch's value was refused, with a log line saying why
};

// Parses every argument after the program name, stopping at an unknown switch (a switch
// missing its argument counts as unknown) or at a request for help.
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

#endif
