#ifndef VELMORA_FUZZ_REPLAY_H
#define VELMORA_FUZZ_REPLAY_H

// Replays the fuzz targets' seeds and regressions (fuzz/corpus/<target>/ and
// fuzz/regressions/<target>/) through the targets' own entries, without clang or libFuzzer.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzzEntries.h"
#include "support/testSupport.h"

inline std::vector<std::string> fuzzInputs(const std::string &target) {
    std::vector<std::string> paths;
    for (const char *kind : {"corpus", "regressions"}) {
        std::string folder = std::string(VELMORA_FUZZ_DIR) + "/" + kind + "/" + target;
        DIR *directory = opendir(folder.c_str());
        if (directory == NULL) {
            continue;
        }
        while (struct dirent *entry = readdir(directory)) {
            if (entry->d_name[0] != '.') {
                paths.push_back(folder + "/" + entry->d_name);
            }
        }
        closedir(directory);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Every input of every target that draws (openGl) or does not; each target has seeds.
inline void replayFuzzTargets(bool openGl) {
    std::string folder = makeTempDir();
    fuzzSetUp(folder.c_str());
    for (int t = 0; t < FUZZ_TARGET_COUNT; t++) {
        const FuzzTarget &target = FUZZ_TARGETS[t];
        if (target.needsOpenGl != openGl) {
            continue;
        }
        std::vector<std::string> inputs = fuzzInputs(target.name);
        EXPECT_FALSE(inputs.empty()) << target.name << " has no seeds";
        for (const std::string &path : inputs) {
            SCOPED_TRACE(path);
            std::string bytes = readWholeFile(path);
            testing::internal::CaptureStdout();
            target.run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
            testing::internal::GetCapturedStdout();
        }
    }
}

#endif
