#ifndef VELMORA_LOG_CAPTURE_H
#define VELMORA_LOG_CAPTURE_H

#include <functional>
#include <string>

// The log's messages collected through a sink while a LogCapture lives: one line per message as
// standard output shows it ("INFO: text", "ERROR: text", plain text without a prefix), whatever
// the verbose flag; location lines are not messages and are left out. Captures may nest. Standard output itself is
// untouched, so a test that checks what is printed there captures it instead.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    // The lines collected so far.
    const std::string &text() const { return lines_; }
    // The lines collected so far; collecting starts over.
    std::string take();
    // For the sink: one more line.
    void append(const std::string &line);

  private:
    std::string lines_;
};

// The log lines written while the action runs.
std::string logOf(const std::function<void()> &action);
// Whether the collected lines hold that whole line (given without its line end).
bool hasLogLine(const std::string &lines, const std::string &line);

#endif
