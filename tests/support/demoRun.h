#ifndef VELMORA_DEMO_RUN_H
#define VELMORA_DEMO_RUN_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Runs the real velmora program on a demo folder (its working directory) and collects its output.

struct DemoResult {
    int exitStatus;  // -1 when it did not exit normally (signal or timeout)
    bool timedOut;
    std::string output;  // standard output and standard error, interleaved (of the last start)
    int starts;          // 1, or more when the window could not be opened (DISPLAY_TRIES)
};

// How often the program is started when it ends, before its window opened, with the display
// error ("ERROR: Cannot open the window: ..." and status 1). A busy X server refuses about one
// connection in a few hundred; any other ending, and the same error three times, is the result.
const int DISPLAY_TRIES = 3;

// Runs to the end, killing the program after timeoutSeconds.
DemoResult runDemo(const std::string &demoDir, const std::vector<std::string> &arguments, double timeoutSeconds = 30,
                   const std::vector<std::string> &extraEnvironment = {});
// The same, started once whatever happens: for tests of the display error itself.
DemoResult runDemoOnce(const std::string &demoDir, const std::vector<std::string> &arguments,
                       double timeoutSeconds = 30, const std::vector<std::string> &extraEnvironment = {});

// A running program that a test talks to while it runs. Started again, at most tries times in
// all, while it ends with the display error; the output is that of the last start.
class DemoProcess {
  public:
    DemoProcess(const std::string &demoDir, const std::vector<std::string> &arguments,
                const std::vector<std::string> &extraEnvironment = {}, int tries = DISPLAY_TRIES,
                const std::string &program = VELMORA_BINARY);
    ~DemoProcess();
    // Waits until the output contains text; false on timeout or exit.
    bool waitForOutput(const std::string &text, double timeoutSeconds = 20);
    // Waits until the output of the current start satisfies the test; false on timeout or exit.
    bool waitUntil(const std::function<bool(const std::string &)> &done, double timeoutSeconds = 20);
    // Sends key presses to the program's window with xdotool, e.g. "ctrl+3", "Escape".
    bool sendKeys(const std::string &keys);
    // Clicks the left button at (x, y) of the program's window, from its top-left corner, with
    // xdotool, holding the modifier key ("shift", "ctrl") when one is given.
    bool click(int x, int y, const std::string &modifier = "");
    // Closes the program's window as a window manager would.
    bool closeWindow();
    // The colour shown at (x, y) of the program's window, counted from its top-left corner;
    // false when the window cannot be read.
    bool windowPixel(int x, int y, int rgb[3]);
    // Waits for the exit (killing it after the timeout) and returns the result.
    DemoResult finish(double timeoutSeconds = 20);
    std::string output();
    int pid() const { return pid_; }
    int starts() const { return starts_; }

  private:
    void start();
    // Notes an exit; starts the program again after a display error while tries are left.
    // True when the program has ended for good.
    bool reap();
    void drain(double waitSeconds);
    std::string windowId();
    std::string demoDir_;
    std::vector<std::string> arguments_;
    std::vector<std::string> extraEnvironment_;
    std::string program_;
    int tries_;
    int starts_ = 0;
    int pid_ = -1;
    int outputFd_ = -1;
    std::string output_;
    bool exited_ = false;
    int status_ = 0;
};

// A colour read from the program's window, with a printer for test messages.
struct Colour {
    int r, g, b;
};
::std::ostream &operator<<(::std::ostream &out, const Colour &colour);
// The colour at (x, y) of the program's window from its top-left corner; -1s when unreadable.
Colour pixelAt(DemoProcess &process, int x, int y);
// Asks until the answer is yes; false after the timeout.
bool eventually(const std::function<bool()> &done, double seconds = 10);

#endif
