/*
 * Collects log messages for any number of nested LogCapture objects through one sink function.
 * Each capture adds itself to a list that the sink walks; the sink is removed only when the last
 * capture is destroyed.
 */
#include "support/logCapture.h"

#include <algorithm>
#include <vector>

#include "system/debug/debugOpenGl.h"

// The sink is a plain function: it hands each message to every capture alive.
static std::vector<LogCapture *> liveCaptures;

static void collect(int level, const char *, const char *, int, const char *text) {
    // Indexed by the message level; level 0 gets no prefix.
    static const char *const prefixes[] = {"", "INFO: ", "WARNING: ", "ERROR: "};
    for (LogCapture *capture : liveCaptures) {
        capture->append(std::string(prefixes[level]) + text + "\n");
    }
}

LogCapture::LogCapture() {
    liveCaptures.push_back(this);
    logAddSink(collect);
}

LogCapture::~LogCapture() {
    // Only this exact capture is erased, so captures may end in any order.
    liveCaptures.erase(std::find(liveCaptures.begin(), liveCaptures.end(), this));
    if (liveCaptures.empty()) {
        logRemoveSink(collect);
    }
}

void LogCapture::append(const std::string &line) { lines_ += line; }

std::string LogCapture::take() {
    std::string lines;
    lines.swap(lines_);
    return lines;
}

bool hasLogLine(const std::string &lines, const std::string &line) {
    return ("\n" + lines).find("\n" + line + "\n") != std::string::npos;
}

std::string logOf(const std::function<void()> &action) {
    LogCapture capture;
    action();
    return capture.take();
}
