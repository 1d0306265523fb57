#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/diskAudioTone.h"
#include "support/testSupport.h"

// The real program playing its music through SDL's disk audio driver. The song's pitch changes
// every second, so the output tells where the music was. A probe effect pauses the music for a
// moment at known demo times (1.3 s after the start, after every jump of the demo time and after
// every resume); where the tone stops in the output is the music's position at that demo time.
// The probe then resumes the music at the demo time with soundSetPosition.

namespace {

const int SONG_SECONDS = 12;
#define REQUIRE_DISPLAY_AND_SOX() \
    do { \
        REQUIRE_DISPLAY(); \
        REQUIRE_PROGRAM("sox", "sox"); \
    } while (0)

const char *const PROBE_SCRIPT =
    "function Probe() {\n"
    "  this.last = -1; this.pauseAt = -1; this.resumeAt = -1; this.pauses = 0;\n"
    "  this.run = function() {\n"
    "    var now = getSceneTimeFromStart();\n"
    "    if ((this.last < 0 || Math.abs(now - this.last) > 0.5) && this.resumeAt < 0) {\n"
    "      debugPrint('probe landed at ' + now.toFixed(3));\n"
    "      this.pauseAt = now + probePeriod;\n"
    "    }\n"
    "    this.last = now;\n"
    "    if (this.pauseAt >= 0 && now >= this.pauseAt && this.pauses < probePauses) {\n"
    "      soundPause(); this.pauses++;\n"
    "      debugPrint('probe paused music at ' + now.toFixed(3));\n"
    "      this.pauseAt = -1; this.resumeAt = now + 0.4;\n"
    "    } else if (this.resumeAt >= 0 && now >= this.resumeAt) {\n"
    "      soundSetPosition(now); soundPause();\n"
    "      debugPrint('probe resumed music at ' + now.toFixed(3));\n"
    "      this.resumeAt = -1; this.pauseAt = now + probePeriod;\n"
    "    }\n"
    "  };\n"
    "}\n";

// A demo folder with the tone song as its music and the probe as a scene over the whole demo.
struct MusicDemo {
    std::string path;
    std::string output;

    // player: more script for processPlayer; setup: more script for processDemoScript.
    MusicDemo(const std::string &length, double probePeriod, int probePauses, const std::string &player = "",
              const std::string &setup = "") {
        path = makeTempDir();
        output = path + "/out.raw";
        EXPECT_TRUE(makeToneSong(path + "/data/music/tone.ogg", SONG_SECONDS)) << "sox could not make the song";
        std::ostringstream engine;
        engine << "var probePeriod = " << probePeriod << ", probePauses = " << probePauses << ";\n"
               << "function processDemoScript() { setPlaylistMusic('data/music/tone.ogg'); setPlaylistLength('"
               << length << "'); " << setup << " }\n"
               << "function processPlayer() {\n"
               << "  addPlayerEffect('Probe', 'data/js/Probe.js');\n"
               << "  addPlayerScene(undefined, 'probe', 'Probe', '0:00', '#9:00');\n"
               << player << "\n}\n";
        writeFile(path + "/data/js/engine.js", engine.str());
        writeFile(path + "/data/js/Probe.js", PROBE_SCRIPT);
    }

    // An effect that runs its body once, on the first frame of a scene from start to the demo's end.
    void addOnce(const std::string &name, const std::string &start, const std::string &body) {
        writeFile(path + "/data/js/" + name + ".js",
                  "function " + name +
                      "() { this.done = false; this.run = function() {"
                      " if (!this.done) { this.done = true; " +
                      body + " } }; }\n");
        std::string engine = readWholeFile(path + "/data/js/engine.js");
        std::string scene = "  addPlayerEffect('" + name + "', 'data/js/" + name +
            ".js');\n"
            "  addPlayerScene(undefined, '" +
            name + "', '" + name + "', '" + start + "', '#9:00');\n";
        engine.insert(engine.rfind('}'), scene);
        writeFile(path + "/data/js/engine.js", engine);
    }

    ~MusicDemo() { std::filesystem::remove_all(path); }

    std::vector<std::string> environment() const {
        return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output, "SDL_DISKAUDIODELAY=92"};
    }
};

std::vector<std::string> musicArguments(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--noMenu", "--verbose", "--resolution", "320x180"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// The numbers that follow each occurrence of a text in the log, in order.
std::vector<double> loggedTimes(const std::string &log, const std::string &text) {
    std::vector<double> times;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        times.push_back(atof(log.c_str() + at + text.size()));
    }
    return times;
}

// The demo times of the location lines ("[m:ss.mmm] ...") right before each line that matches message.
std::vector<double> locationTimes(const std::string &log, const std::string &message) {
    std::vector<double> times;
    std::regex pattern(message);
    std::istringstream lines(log);
    std::string previous;
    std::string line;
    while (std::getline(lines, line)) {
        int minutes = 0;
        double seconds = 0;
        if (std::regex_match(line, pattern) && sscanf(previous.c_str(), "[%d:%lf]", &minutes, &seconds) == 2) {
            times.push_back(minutes * 60.0 + seconds);
        }
        previous = line;
    }
    return times;
}

// Where the music was at each silence of the output that lasts at least 0.2 s.
std::vector<double> musicAtSilences(const std::vector<int16_t> &left) {
    std::vector<double> positions;
    for (size_t start : silenceStarts(left, 0.2)) {
        positions.push_back(tonePositionAt(left, start));
    }
    return positions;
}

// Every pause of the music in the output is matched, in order, with the demo time of its pause.
void expectMusicAtDemoTimes(const std::vector<double> &music, const std::vector<double> &demoTimes,
                            const std::string &log) {
    ASSERT_EQ(music.size(), demoTimes.size()) << log;
    for (size_t i = 0; i < music.size(); i++) {
        EXPECT_NEAR(music[i], demoTimes[i], MUSIC_IN_STEP_SECONDS)
            << "pause " << i << ": the music was at " << music[i] << " s at demo time " << demoTimes[i] << " s\n"
            << log;
    }
}

struct StartCase {
    const char *name;
    const char *position;  // the argument of --changePosition
    double demoStart;      // where the clock starts
};

const StartCase START_CASES[] = {
    {"AtTheStart", "0:00", 0.0},
    {"WithAFraction", "0:05.5", 5.5},
};

void PrintTo(const StartCase &c, std::ostream *out) { *out << c.name; }

class SlowMusicStartTest : public ::testing::TestWithParam<StartCase> {};

// Loading takes 1.5 s here, so music started before the clock, or a clock that counts the time
// since SDL started, shows; a fraction of a second cut from the start position shows as well.
TEST_P(SlowMusicStartTest, ClockAndMusicStartTogetherAtTheStartPosition) {
    REQUIRE_DISPLAY_AND_SOX();
    const StartCase &c = GetParam();
    MusicDemo demo("0:" + std::to_string(static_cast<int>(c.demoStart) + 4), 1.3, 2,
                   "  addPlayerEffect('Slow', 'data/js/Slow.js');\n"
                   "  addPlayerScene(undefined, 'slow', 'Slow', '0:00', '0:00.1');\n");
    writeFile(demo.path + "/data/js/Slow.js",
              "function Slow() { this.init = function() { var end = Date.now() + 1500;"
              " while (Date.now() < end) {} }; this.run = function() {}; }\n");
    DemoResult result = runDemo(demo.path, musicArguments({"--changePosition", c.position}), 40, demo.environment());
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const std::string &log = result.output;
    std::vector<double> landed = loggedTimes(log, "probe landed at ");
    ASSERT_EQ(landed.size(), 1u) << log;
    EXPECT_NEAR(landed[0], c.demoStart, 0.1) << log;
    // The first pause tells the start, the second the probe's own soundSetPosition.
    expectMusicAtDemoTimes(musicAtSilences(readLeftChannel(demo.output)), loggedTimes(log, "probe paused music at "),
                           log);
    EXPECT_EQ(loggedTimes(log, "probe paused music at ").size(), 2u) << log;
}

INSTANTIATE_TEST_SUITE_P(Music, SlowMusicStartTest, ::testing::ValuesIn(START_CASES),
                         [](const ::testing::TestParamInfo<StartCase> &info) {
                             return std::string(info.param.name);
                         });

// Waits until the program's output holds text count times; false on timeout.
bool waitForCount(DemoProcess &program, const std::string &text, int count, double timeoutSeconds = 20) {
    return program.waitUntil([&](const std::string &output) { return countOccurrences(output, text) >= count; },
                             timeoutSeconds);
}

// Ctrl+2 and Ctrl+1 at whatever fraction of a second the keys arrive: the music goes to the demo time.
TEST(SlowMusicEndToEnd, SeekKeysTakeTheMusicToTheExactDemoTime) {
    REQUIRE_DISPLAY_AND_SOX();
    MusicDemo demo("0:08", 1.3, 4);
    DemoProcess program(demo.path, musicArguments({"--tool"}), demo.environment());
    const char *const keys[] = {"ctrl+2", "ctrl+1"};
    int seeks = 0;
    for (const char *key : keys) {
        // Right after a resume, so that the jump comes well before the probe's next pause.
        ASSERT_TRUE(waitForCount(program, "probe resumed music at ", seeks + 1)) << program.output();
        ASSERT_TRUE(program.sendKeys(key)) << key;
        seeks++;
        ASSERT_TRUE(waitForCount(program, "probe landed at ", seeks + 1)) << key << "\n" << program.output();
    }
    // Tool mode holds the end until Escape: the run ends with the music playing, after the probe's next resume.
    ASSERT_TRUE(waitForCount(program, "probe resumed music at ", seeks + 1)) << program.output();
    ASSERT_TRUE(program.sendKeys("Escape"));
    DemoResult result = program.finish(30);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    std::vector<double> landed = loggedTimes(result.output, "probe landed at ");
    ASSERT_EQ(landed.size(), 3u) << result.output;
    EXPECT_GT(landed[1], landed[0]) << result.output;
    expectMusicAtDemoTimes(musicAtSilences(readLeftChannel(demo.output)),
                           loggedTimes(result.output, "probe paused music at "), result.output);
}

// Ctrl+3 pauses the music with the clock and resumes it at the clock's time.
TEST(SlowMusicEndToEnd, PauseKeyHoldsTheMusicWithTheClock) {
    REQUIRE_DISPLAY_AND_SOX();
    MusicDemo demo("0:12", 3.5, 2);
    DemoProcess program(demo.path, musicArguments({"--tool"}), demo.environment());
    ASSERT_TRUE(waitForCount(program, "probe resumed music at ", 1)) << program.output();
    // Past the probe's resume, so that the tone changes its second before the pause.
    usleep(1200000);
    ASSERT_TRUE(program.sendKeys("ctrl+3"));
    ASSERT_TRUE(waitForCount(program, "Demo paused.", 1)) << program.output();
    usleep(700000);
    ASSERT_TRUE(program.sendKeys("ctrl+3"));
    ASSERT_TRUE(waitForCount(program, "Demo unpaused.", 1)) << program.output();
    // Tool mode holds the end until Escape: the run ends with the music playing, after the probe's last resume.
    ASSERT_TRUE(waitForCount(program, "probe resumed music at ", 2)) << program.output();
    ASSERT_TRUE(program.sendKeys("Escape"));
    DemoResult result = program.finish(30);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    std::vector<double> probePauses = loggedTimes(result.output, "probe paused music at ");
    std::vector<double> clockPauses = locationTimes(result.output, "Demo paused.");
    ASSERT_EQ(probePauses.size(), 2u) << result.output;
    ASSERT_EQ(clockPauses.size(), 1u) << result.output;
    ASSERT_LT(probePauses[0], clockPauses[0]) << result.output;
    ASSERT_LT(clockPauses[0], probePauses[1]) << result.output;
    expectMusicAtDemoTimes(musicAtSilences(readLeftChannel(demo.output)),
                           {probePauses[0], clockPauses[0], probePauses[1]}, result.output);
}

// Frames of the output that are not silent: first and last.
struct LoudStretch {
    long first = -1;
    long last = -1;
};

LoudStretch loudStretch(const std::vector<int16_t> &left) {
    LoudStretch stretch;
    for (size_t i = 0; i < left.size(); i++) {
        if (isLoud(left[i])) {
            if (stretch.first < 0) {
                stretch.first = static_cast<long>(i);
            }
            stretch.last = static_cast<long>(i);
        }
    }
    return stretch;
}

// A start past the song's end is silent; soundSetPosition back into the song plays its last half second.
TEST(SlowMusicEndToEnd, PastTheSongsEndTheMusicIsSilent) {
    REQUIRE_DISPLAY_AND_SOX();
    MusicDemo demo("0:15.5", 1.3, 0);
    demo.addOnce("Back", "0:14", "soundSetPosition(11.5); debugPrint('back into the song');");
    DemoResult result = runDemo(demo.path, musicArguments({"--changePosition", "0:13"}), 40, demo.environment());
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    ASSERT_NE(result.output.find("back into the song"), std::string::npos) << result.output;
    std::vector<int16_t> left = readLeftChannel(demo.output);
    LoudStretch stretch = loudStretch(left);
    ASSERT_GE(stretch.first, 0) << "nothing was heard after the position was set back into the song";
    // The one thing heard is the song's last half second, after the demo's first second.
    double heard = static_cast<double>(stretch.last - stretch.first) / DISK_AUDIO_RATE;
    EXPECT_NEAR(heard, 0.5, 0.05);
    size_t middle = static_cast<size_t>(stretch.first + stretch.last) / 2;
    EXPECT_NEAR(pitchOf(left, middle - 2000, middle + 2000), tonePitch(SONG_SECONDS - 1), 20.0);
    EXPECT_GT(static_cast<double>(stretch.first) / DISK_AUDIO_RATE, 0.9) << "sound before the position was set";
}

// A playlist that the scripts only load leaves the start-up song playing; once the scripts play it,
// each song runs its length on the demo clock before the next.
TEST(SlowMusicEndToEnd, LoadedPlaylistLeavesTheStartUpSongAndAPlayedOneAdvances) {
    REQUIRE_DISPLAY_AND_SOX();
    MusicDemo demo("0:07", 2.5, 1);
    ASSERT_TRUE(makeToneSong(demo.path + "/data/music/a.ogg", 1, 20));
    ASSERT_TRUE(makeToneSong(demo.path + "/data/music/b.ogg", 1, 22));
    writeFile(demo.path + "/data/music/list.pls",
              "[playlist]\nFile1=a.ogg\nTitle1=A\nLength1=1\n"
              "File2=b.ogg\nTitle2=B\nLength2=1\n");
    demo.addOnce("Load", "0:00.5", "soundLoadPlaylist('data/music/list.pls');");
    demo.addOnce("Play", "0:04.5", "soundPlaySong(0);");
    DemoProcess program(demo.path, musicArguments({}), demo.environment());
    ASSERT_TRUE(waitForCount(program, "probe paused music at ", 1)) << program.output();
    usleep(400000);
    // The start-up song's output, before the scripts' play opens the mixer anew.
    std::vector<double> startUpMusic = musicAtSilences(readLeftChannel(demo.output));
    DemoResult result = program.finish(30);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const std::string &log = result.output;
    expectMusicAtDemoTimes(startUpMusic, loggedTimes(log, "probe paused music at "), log);

    std::vector<double> plays = locationTimes(log, "Playing: 0[01]: filename:'[^']*', title:'[AB]', length:'1'");
    ASSERT_EQ(plays.size(), 2u) << log;
    EXPECT_NEAR(plays[0], 4.5, 0.1) << log;
    // Song A runs its second from its start on the demo clock, and the next follows 0.4 s after its
    // end; reopening the mixer for A and the frame that notices add a little.
    EXPECT_GE(plays[1] - plays[0], 1.4) << log;
    EXPECT_LT(plays[1] - plays[0], 1.7) << log;
    EXPECT_EQ(countOccurrences(log, "Playing: "), 3) << log;
    EXPECT_NE(log.find("Playing: 01: filename:'data/music/b.ogg', title:'B', length:'1'"), std::string::npos) << log;
    std::vector<int16_t> left = readLeftChannel(demo.output);
    LoudStretch stretch = loudStretch(left);
    ASSERT_GE(stretch.first, 0) << "song B was not heard";
    EXPECT_NEAR(pitchOf(left, stretch.first + 2000, stretch.first + 20000), tonePitch(22), 20.0);
}

// Voluntary context switches of each of the program's threads named like the program (the threads
// SDL starts have no name of their own), by thread id.
std::map<std::string, long> programThreadWakeUps(int pid) {
    std::map<std::string, long> wakeUps;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
        std::string name = readWholeFile(task.path().string() + "/comm");
        if (name != "velmora\n") {
            continue;
        }
        std::string status = readWholeFile(task.path().string() + "/status");
        size_t at = status.find("\nvoluntary_ctxt_switches:");
        if (at != std::string::npos) {
            wakeUps[task.path().filename().string()] = atol(status.c_str() + at + 25);
        }
    }
    return wakeUps;
}

// SDL's timer subsystem would add a thread that wakes every millisecond; the clock reads the ticks.
TEST(SlowMusicEndToEnd, ProgramRunsNoTimerThread) {
    REQUIRE_DISPLAY();
    std::string dir = makeTempDir();
    writeFile(dir + "/data/js/engine.js",
              "function processDemoScript() { setPlaylistLength('0:03'); }\nfunction processPlayer() {}\n");
    DemoProcess program(dir, {"--noMenu", "--muteSound", "--verbose", "--resolution", "320x180"});
    ASSERT_TRUE(program.waitForOutput("Demo started.")) << program.output();
    std::map<std::string, long> before = programThreadWakeUps(program.pid());
    usleep(1000000);
    std::map<std::string, long> after = programThreadWakeUps(program.pid());
    std::string mainThread = std::to_string(program.pid());
    for (const auto &thread : after) {
        if (thread.first != mainThread && before.count(thread.first) > 0) {
            EXPECT_LT(thread.second - before[thread.first], 100)
                << "thread " << thread.first << " woke this often in 1 s";
        }
    }
    EXPECT_EQ(program.finish().exitStatus, 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
