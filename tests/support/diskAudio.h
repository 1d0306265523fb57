#ifndef VELMORA_DISK_AUDIO_H
#define VELMORA_DISK_AUDIO_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/testSupport.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/timer/timer.h"

// Sends the mixer's output to a raw file (44100 Hz, s16le, stereo) in real time, with a fresh
// sound state and clock, and puts everything back afterwards.
struct DiskAudio {
    SavedEnvironment driver{"SDL_AUDIODRIVER"};
    SavedEnvironment file{"SDL_DISKAUDIOFILE"};
    SavedEnvironment delay{"SDL_DISKAUDIODELAY"};
    std::string output;

    void route(const std::string &rawFile) {
        output = rawFile;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "92", 1);
        soundReset();
        timerReset();
        setVerbose(1);
    }

    void release() {
        soundReset();
        // Resolved song paths live in the registry.
        memoryDeinit();
        if (!output.empty()) {
            remove(output.c_str());
        }
        setVerbose(0);
    }
};

#endif
