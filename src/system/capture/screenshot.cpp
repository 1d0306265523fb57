#include "system/capture/screenshot.h"

#include <GL/gl.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "system/capture/capture.h"
#include "system/capture/captureWriter.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/io/io.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

int captureScreenshot() {
    if (getPlayerResourceTotal() != -1) {
        LOG(LEVEL_WARNING, "No screenshot while the demo is loading");
        return -1;
    }
    // Where the user started the program, not inside the demo being played.
    const std::string folder = getLaunchPath("screenshots");
    if (makeFolders(folder) != 0) {
        LOG(LEVEL_ERROR, "Cannot create the screenshot folder '%s': %s", folder.c_str(), strerror(errno));
        return -1;
    }
    char time[32];
    timerFormatTime(time, sizeof(time));
    for (char *c = time; *c != '\0'; c++) {
        if (*c == ':') {
            *c = '_';
        }
    }
    // A screenshot of the same moment taken earlier is kept: the new one gets a number. So does a
    // link standing at the name, dangling or not, which the write would refuse.
    std::string path = folder + "/velmora-" + time + ".png";
    struct stat info;
    for (int number = 2; lstat(path.c_str(), &info) == 0; number++) {
        path = folder + "/velmora-" + time + "-" + std::to_string(number) + ".png";
    }
    int width = getWindowWidth();
    int height = getWindowHeight();
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    // The front buffer cannot be read back with every driver (Mesa's software one gives black),
    // so the frame on screen is drawn again into the back buffer, at the same demo time (the clock
    // moves on only after the keys are read), and read there without a swap. A paused demo draws
    // for it too; the pass that follows then shows the same frame again.
    playerRequestForcedDraw();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    playerRun();
    captureReadWindow(width, height, pixels.data());
    char error[256];
    if (captureWritePng(path.c_str(), width, height, pixels.data(), error, sizeof(error)) != 0) {
        LOG(LEVEL_ERROR, "Cannot write the screenshot '%s': %s", path.c_str(), error);
        return -1;
    }
    LOG(LEVEL_PLAIN, "Screenshot written: %s", path.c_str());
    return 0;
}
