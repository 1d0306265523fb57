#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/testSupport.h"

// Songs that once froze or crashed the program, made by sox and a script: the program plays them
// (or plays on without them, saying why), seeks in them and ends by itself with status 0, within
// a deadline.

namespace {

struct HostileSongCase {
    const char *name;
    const char *song;  // below data/music
    // Shell command run in data/music that makes the song.
    const char *make;
    std::vector<std::string> switches;
    // Keys sent once the demo has started, "" for none.
    const char *keys;
    // The error line that refuses the song, "" when it plays.
    const char *refusal;
};

// A corrupted frame: bytes past the headers overwritten, so the decoder meets a broken stream.
#define CORRUPT_FLAC " && python3 -c \"f=open('song.flac','r+b'); f.seek(4000); f.write(bytes(range(7, 250, 3))*8)\""

#define OGG_WITHOUT_BOOK_DIMENSIONS \
    "sox -n -r 44100 -c 1 tone.ogg synth 1 sine 440 && python3 " VELMORA_SOURCE_DIR \
    "/tests/support/oggWithoutBookDimensions.py tone.ogg song.ogg"

const HostileSongCase CASES[] = {
    // The mixer's own FLAC decoder spun for ever, holding the audio lock, on a seek in these files.
    {"MonoFlac", "song.flac", "sox -n -r 44100 -c 1 song.flac synth 30 sine 440", {"--tool"}, "ctrl+2 ctrl+1 ctrl+2",
     ""},
    {"CorruptStereoFlac", "song.flac", "sox -n -r 44100 -c 2 song.flac synth 30 sine 440 sine 660" CORRUPT_FLAC,
     {"--tool"}, "ctrl+2 ctrl+1", ""},
    // libvorbis divided by zero on the mixer's audio thread.
    {"OggThatCrashesTheDecoder", "song.ogg", OGG_WITHOUT_BOOK_DIMENSIONS, {"--tool"}, "ctrl+2 ctrl+1",
     "ERROR: Song 'data/music/song.ogg' is refused: it crashed the decoder (Floating point exception). The demo "
     "plays on without it."},
};

void PrintTo(const HostileSongCase &c, std::ostream *out) { *out << c.name; }

class SlowHostileSongEndToEnd : public ::testing::TestWithParam<HostileSongCase> {
  protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        REQUIRE_PROGRAM("sox", "sox");
        REQUIRE_PROGRAM("python3", "python3");
        path = makeTempDir();
        std::filesystem::create_directories(path + "/data/music");
        ASSERT_EQ(system(("cd " + path + "/data/music && " + GetParam().make).c_str()), 0);
        writeFile(path + "/data/js/engine.js",
                  "function processDemoScript() { setPlaylistMusic('data/music/" + std::string(GetParam().song) +
                      "'); setPlaylistLength('0:02.5'); }\n"
                  "function processPlayer() {}\n");
    }
    void TearDown() override {
        if (!path.empty()) {
            std::filesystem::remove_all(path);
        }
    }
    std::string path;
};

TEST_P(SlowHostileSongEndToEnd, PlaysSeeksAndEnds) {
    const HostileSongCase &c = GetParam();
    std::vector<std::string> arguments = {"--noMenu", "--verbose", "--resolution", "160x90"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    DemoProcess demo(path, arguments, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(demo.waitForOutput("Demo started.", 30)) << demo.output();
    if (c.keys[0] != '\0') {
        ASSERT_TRUE(demo.sendKeys(c.keys));
        // Tool mode holds the end: the keys' seeks are done once it is reached, and Escape ends it.
        ASSERT_TRUE(demo.waitForOutput("Demo end reached", 30)) << demo.output();
        ASSERT_TRUE(demo.sendKeys("Escape"));
    }
    DemoResult result = demo.finish(30);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("Playing: 00: filename:'data/music/" + std::string(c.song) + "'"),
              std::string::npos)
        << result.output;
    if (c.refusal[0] != '\0') {
        EXPECT_NE(result.output.find(c.refusal), std::string::npos) << result.output;
    } else {
        EXPECT_EQ(result.output.find("is refused"), std::string::npos) << result.output;
    }
    EXPECT_NE(result.output.find("System deinitialized successfully"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Songs, SlowHostileSongEndToEnd, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileSongCase> &info) { return info.param.name; });

}  // namespace
