#ifndef VELMORA_COMMAND_LINE_H
#define VELMORA_COMMAND_LINE_H

// The command line: one table of switches, from which the parsing and the help text are made.

#include <string>

enum CommandLineResult {
    COMMAND_LINE_UNKNOWN = 0,  // the usage text was printed for an unknown switch
    COMMAND_LINE_OK = 1,
    COMMAND_LINE_DONE = 2,    // "--help", "-h", "--version" or "--new" did all that was asked
    COMMAND_LINE_INVALID = 3  // a switch's value or the demo folder was refused, with a log line saying why
};

struct CommandLineSwitch {
    const char *name;   // "--resolution"
    const char *alias;  // another spelling ("-h"), NULL for none
    const char *value;  // how the help text shows its value ("<WIDTH>x<HEIGHT>"), NULL when it takes none
    const char *help;   // its line in the help text
    // Carries the switch out with its value (NULL when it takes none); returns a CommandLineResult.
    int (*handle)(const char *value);
};

int getCommandLineSwitchCount();
const CommandLineSwitch &getCommandLineSwitch(int index);

// Parses every argument after the program name, stopping at an unknown switch (a switch
// missing its argument counts as unknown), at a refused value or at a request that ends the run
// (help, version, a new demo). An argument that does not start with '-' names the demo folder.
int handleCommandLineArguments(int argc, char **argv);
// Prints the help text on standard output (not through the log, so it shows whatever the
// verbose flag says).
void printCommandLineHelp();

const int MAX_FRAMES_PER_SECOND = 1000;  // the highest --fps cap
const double MAX_SCRIPT_TIMEOUT_SECONDS = 3600.0;  // the highest --scriptTimeout

struct StartupSettings {
    int mute;
    int fullscreen;
    int windowWidth, windowHeight;
    int noMenu;
    int startPositionRequested;
    float startPosition;
    // The folder of the demo to play, as given (or the bundled demo's); empty for the working directory's.
    std::string demoFolder;
    int vsyncOff;         // "--vsync off": live frames do not wait for the display
    int framesPerSecond;  // "--fps N": live frames per second held to N; 0 for no cap
    int check;            // "--check": the demo's scripts and shaders are checked, not played
};
const StartupSettings &getStartupSettings();
// The start-up menu's choices, which win over the command line.
void setStartupChoices(int fullscreen, int mute, int windowWidth, int windowHeight);
// Returns the settings to their initial values. For tests.
void resetStartupSettings();

#endif
