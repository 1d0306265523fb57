/*
 * Starts the velmora binary as a child whose standard output and standard error share one
 * non-blocking pipe, which drain polls into output_. reap is where an exit is noticed; after the
 * display error it starts the program again, so output_ and starts_ describe the latest start.
 * waitUntil and finish both loop over drain and reap. The window helpers find the window again on
 * each call, through a short-lived X connection, and drive it with xdotool or an X client message.
 */
#include "support/demoRun.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

static double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

DemoProcess::DemoProcess(const std::string &demoDir, const std::vector<std::string> &arguments,
                         const std::vector<std::string> &extraEnvironment, int tries, const std::string &program)
    : demoDir_(demoDir), arguments_(arguments), extraEnvironment_(extraEnvironment), program_(program),
      tries_(tries) {
    start();
}

void DemoProcess::start() {
    // Every attempt is counted, including one whose pipe fails, so reap's comparison with tries_
    // limits the starts.
    starts_++;
    // Reset first, so a failed pipe or fork leaves pid_ at -1, which reap reports as exit status
    // 127.
    pid_ = -1;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // Both streams share the write end, so their lines arrive interleaved in the order they
        // were written.
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // Exit status 127 marks a child that could not enter the folder or run the program.
        if (chdir(demoDir_.c_str()) != 0) {
            _exit(127);
        }
        for (const std::string &setting : extraEnvironment_) {
            // putenv needs a writable string and keeps it as part of the environment, hence the
            // copy.
            putenv(strdup(setting.c_str()));
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program_.c_str()));
        for (const std::string &argument : arguments_) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(NULL);
        execv(program_.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its write end so that reads reach end-of-file once the child closes its
    // own.
    close(pipeFds[1]);
    outputFd_ = pipeFds[0];
    // Non-blocking, so drain's read loop stops when the pipe is empty instead of waiting for more.
    fcntl(outputFd_, F_SETFL, O_NONBLOCK);
}

DemoProcess::~DemoProcess() {
    // Killed and reaped so that no child outlives the test or is left as a zombie.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, NULL, 0);
    }
    if (outputFd_ >= 0) {
        close(outputFd_);
    }
}

void DemoProcess::drain(double waitSeconds) {
    if (outputFd_ < 0) {
        return;
    }
    struct pollfd readable = {outputFd_, POLLIN, 0};
    // Waits up to waitSeconds for the first data (0.05 gives a 50 ms poll); the loop below then
    // reads until read returns 0 or fails with the pipe empty.
    if (poll(&readable, 1, static_cast<int>(waitSeconds * 1000)) <= 0) {
        return;
    }
    char buffer[65536];
    ssize_t count;
    while ((count = read(outputFd_, buffer, sizeof(buffer))) > 0) {
        output_.append(buffer, static_cast<size_t>(count));
    }
}

// The program logs this and exits with 1 when SDL cannot give it a window; nothing else does.
static bool endedWithDisplayError(int status, const std::string &output) {
    static const char *const displayError = "ERROR: Cannot open the window: ";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) {
        return false;
    }
    // The message must begin the output or a line, so the same text quoted inside another line
    // does not count.
    return output.rfind(displayError, 0) == 0 || output.find(std::string("\n") + displayError) != std::string::npos;
}

bool DemoProcess::reap() {
    if (exited_) {
        return true;
    }
    if (pid_ <= 0) {
        // Never started: reported as a program that could not be run.
        exited_ = true;
        // This is how waitpid encodes a normal exit with status 127, so finish reports 127.
        status_ = 127 << 8;
        return true;
    }
    if (waitpid(pid_, &status_, WNOHANG) != pid_) {
        return false;
    }
    // Whatever it wrote before exiting is in the pipe now.
    drain(0.05);
    exited_ = true;
    // With tries_ 3, the third display error is the result; any other ending is final at once.
    if (starts_ >= tries_ || !endedWithDisplayError(status_, output_)) {
        return true;
    }
    fprintf(stderr, "demoRun: %s could not open its window, starting it again:\n%s", program_.c_str(),
            output_.c_str());
    // The old pipe and output go, so the new start's output replaces them; false because the
    // program runs again.
    close(outputFd_);
    outputFd_ = -1;
    output_.clear();
    exited_ = false;
    start();
    return false;
}

bool DemoProcess::waitForOutput(const std::string &text, double timeoutSeconds) {
    return waitUntil([&](const std::string &output) { return output.find(text) != std::string::npos; },
                     timeoutSeconds);
}

bool DemoProcess::waitUntil(const std::function<bool(const std::string &)> &done, double timeoutSeconds) {
    auto start = std::chrono::steady_clock::now();
    // Each round waits at most 50 ms in drain before testing done.
    while (secondsSince(start) < timeoutSeconds) {
        drain(0.05);
        if (done(output_)) {
            return true;
        }
        // A restart after a display error replaces the output with the new start's.
        if (reap()) {
            // Checked once more because reap's final drain may have added the last lines.
            return done(output_);
        }
    }
    return false;
}

static int ignoreXError(Display *, XErrorEvent *) { return 0; }

// The test's own X connection. The program's windows come and go while the tests look at them
// (SDL replaces its window at start, the program ends after a capture), so a window listed a
// moment ago can be gone when it is read: that X error must not end the test program.
class TestDisplay {
  public:
    // ignoreXError stays installed while this connection lives; the destructor puts the earlier
    // handler back.
    TestDisplay() : display_(XOpenDisplay(NULL)), previousHandler_(XSetErrorHandler(ignoreXError)) {}
    ~TestDisplay() {
        if (display_ != NULL) {
            // Syncing first makes errors from requests still queued arrive while ignoreXError is
            // installed.
            XSync(display_, False);
            XCloseDisplay(display_);
        }
        XSetErrorHandler(previousHandler_);
    }
    TestDisplay(const TestDisplay &) = delete;
    TestDisplay &operator=(const TestDisplay &) = delete;
    Display *get() const { return display_; }

  private:
    Display *display_;
    XErrorHandler previousHandler_;
};

// Finds the program's top-level window by its class name, as SDL sets it from the program name.
static Window findWindow(Display *display, Window parent) {
    // Depth-first: returns the first match, searching below each child without the name so nested
    // windows are found too.
    Window root, parentOut, *children = NULL;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; i++) {
        XClassHint hint;
        if (XGetClassHint(display, children[i], &hint)) {
            if (hint.res_name != NULL && strcmp(hint.res_name, "velmora") == 0) {
                found = children[i];
            }
            // XGetClassHint allocates both strings, so they are freed whether or not the name
            // matched.
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (found == 0) {
            found = findWindow(display, children[i]);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    return found;
}

std::string DemoProcess::windowId() {
    TestDisplay display;
    if (display.get() == NULL) {
        return "";
    }
    Window window = findWindow(display.get(), DefaultRootWindow(display.get()));
    return window == 0 ? "" : std::to_string(window);
}

bool DemoProcess::sendKeys(const std::string &keys) {
    std::string window = windowId();
    if (window.empty()) {
        return false;
    }
    // The keys are not quoted, so several space-separated keys are sent in order, 30 ms apart; the
    // result is whether xdotool exited with 0.
    std::string command = "xdotool windowfocus --sync " + window + " key --delay 30 " + keys + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

bool DemoProcess::click(int x, int y, const std::string &modifier) {
    std::string window = windowId();
    if (window.empty()) {
        return false;
    }
    // The modifier is held only around the click and released after it.
    std::string hold = modifier.empty() ? "" : " keydown " + modifier;
    std::string release = modifier.empty() ? "" : " keyup " + modifier;
    std::string command = "xdotool windowfocus --sync " + window + " mousemove --window " + window + " " +
        std::to_string(x) + " " + std::to_string(y) + hold + " click 1" + release + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

bool DemoProcess::closeWindow() {
    TestDisplay connection;
    Display *display = connection.get();
    if (display == NULL) {
        return false;
    }
    Window window = findWindow(display, DefaultRootWindow(display));
    if (window != 0) {
        XEvent event;
        memset(&event, 0, sizeof(event));
        // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW, the request a window manager sends;
        // the program decides itself whether to exit.
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    return window != 0;
}

bool DemoProcess::windowPixel(int x, int y, int rgb[3]) {
    TestDisplay connection;
    Display *display = connection.get();
    if (display == NULL) {
        return false;
    }
    Window window = findWindow(display, DefaultRootWindow(display));
    // A window that is not shown yet gives no image.
    XImage *image = window != 0 ? XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap) : NULL;
    if (image != NULL) {
        unsigned long pixel = XGetPixel(image, 0, 0);
        const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
        for (int i = 0; i < 3; i++) {
            unsigned long mask = masks[i];
            int shift = 0;
            // Shifts each channel mask down to its lowest bit and scales to 0–255: red_mask
            // 0xff0000 gives shift 16 and mask 0xff; a 5-bit mask 0x1f maps 31 to 255.
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                shift++;
            }
            rgb[i] = mask != 0 ? static_cast<int>(((pixel >> shift) & mask) * 255 / mask) : 0;
        }
        XDestroyImage(image);
    }
    return image != NULL;
}

DemoResult DemoProcess::finish(double timeoutSeconds) {
    auto start = std::chrono::steady_clock::now();
    bool timedOut = false;
    while (!reap()) {
        drain(0.05);
        if (secondsSince(start) > timeoutSeconds) {
            // After the kill, exited_ is true, so reap returns true and the loop ends; exitStatus
            // is then -1 because the program did not exit normally.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            exited_ = true;
            timedOut = true;
        }
    }
    // Picks up output still in the pipe after the exit.
    drain(0.05);
    int exitStatus = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    return DemoResult{exitStatus, timedOut, output_, starts_};
}

std::string DemoProcess::output() {
    // Zero wait: only what is already in the pipe is added.
    drain(0);
    return output_;
}

DemoResult runDemo(const std::string &demoDir, const std::vector<std::string> &arguments, double timeoutSeconds,
                   const std::vector<std::string> &extraEnvironment) {
    DemoProcess process(demoDir, arguments, extraEnvironment);
    return process.finish(timeoutSeconds);
}

DemoResult runDemoOnce(const std::string &demoDir, const std::vector<std::string> &arguments, double timeoutSeconds,
                       const std::vector<std::string> &extraEnvironment) {
    // With tries 1, reap never starts the program again, so a display error is the result.
    DemoProcess process(demoDir, arguments, extraEnvironment, 1);
    return process.finish(timeoutSeconds);
}

::std::ostream &operator<<(::std::ostream &out, const Colour &colour) {
    return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

Colour pixelAt(DemoProcess &process, int x, int y) {
    // The -1s remain when windowPixel cannot read the window.
    int rgb[3] = {-1, -1, -1};
    process.windowPixel(x, y, rgb);
    return Colour{rgb[0], rgb[1], rgb[2]};
}

// Unlike waitUntil, this polls any condition every 20 ms, without reading program output.
bool eventually(const std::function<bool()> &done, double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
