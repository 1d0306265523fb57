// The file watch's cost per frame in tool mode: 20 watched effect files, each checked once per
// frame, followed by kernel notification (one poll per frame) against a look at each file.
// Needs no display: ./fileWatch_bench
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/io/fileWatch.h"

static const int FILES = 20;

static std::string paths[FILES];
static FileStamp stamps[FILES];

static void writeText(const std::string &path, const char *text) {
    FILE *file = fopen(path.c_str(), "w");
    if (file == NULL) {
        abort();
    }
    fputs(text, file);
    fclose(file);
}

// A demo's layout: the effects under data/js of a demo folder.
static void makeFiles() {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    if (mkdtemp(pattern) == NULL) {
        abort();
    }
    std::string folder = std::string(pattern) + "/data";
    mkdir(folder.c_str(), 0755);
    folder += "/js";
    mkdir(folder.c_str(), 0755);
    for (int i = 0; i < FILES; i++) {
        paths[i] = folder + "/effect" + std::to_string(i) + ".js";
        writeText(paths[i], "function Effect() { this.run = function() {}; }\n");
    }
}

static void removeFiles() {
    std::string folder = paths[0].substr(0, paths[0].rfind("/data/"));
    std::string command = "rm -rf '" + folder + "'";
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "cannot remove %s\n", folder.c_str());
    }
}

// Range 0: notification on (1) or off (0).
static void BM_WatchFrame(benchmark::State &state) {
    const int notified = static_cast<int>(state.range(0));
    setFileNotification(notified);
    for (int i = 0; i < FILES; i++) {
        stamps[i] = FileStamp{};
        isFileModified(paths[i].c_str(), &stamps[i]);
        if (isFileNotified(&stamps[i]) != notified) {
            state.SkipWithError("the watch did not take the expected way");
            return;
        }
    }
    int changed = 0;
    for (auto _ : state) {
        fileWatchPoll();
        for (int i = 0; i < FILES; i++) {
            changed += isFileModified(paths[i].c_str(), &stamps[i]) == 1;
        }
    }
    if (changed != 0) {
        state.SkipWithError("a file changed during the measurement");
    }
    state.SetLabel(notified ? "notification" : "stat");
    setFileNotification(1);
}
BENCHMARK(BM_WatchFrame)->Arg(1)->Arg(0);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    makeFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fileWatchDeinit();
    removeFiles();
    return 0;
}
