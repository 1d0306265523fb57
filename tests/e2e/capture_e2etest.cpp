/*
 * End-to-end tests that run the demo program as a child process with its capture, screenshot and
 * refusal switches, then check what it leaves behind: frame files, log lines, exit status, PNG
 * pixels and an ffmpeg-made video. makeProbeDemo writes a throwaway demo folder whose effect logs
 * each time it is handed and draws known colours. seenTimes pulls those times back out of the log,
 * and the pixel probes look for the colours. Each test builds its own temporary folder, so the
 * tests share no files. Only the full-disk test touches process-wide state: the file size limit
 * and the SIGXFSZ handler, which it restores after its run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/diskAudioTone.h"
#include "support/pngImage.h"
#include "support/testSupport.h"

// The real program capturing small demos: frames, times, pixels, repeatability, the video and
// the switches it refuses.
namespace {

// A 3 s demo at 16:9 with a blue clear colour: in a 320x240 window the screen area is 320x180,
// with 30-row bars above and below. Its effect logs the time it sees, draws a red square over
// the middle half of the screen area and a square of a Math.random colour at the lower left.
const char *const probeEngine =
    "function processDemoScript() {\n"
    "    setPlaylistLength(\"0:03\");\n"
    "    setPlaylistMusic(\"data/music/song.ogg\");\n"
    "    setWindowScreenAreaAspectRatio(16, 9);\n"
    "    setClearColor(0.0, 0.0, 1.0, 1.0);\n"
    "}\n"
    "function processPlayer() {\n"
    "    addPlayerEffect(\"Probe\", \"data/js/effects/probe.js\");\n"
    "    addPlayerScene(undefined, \"probe\", \"Probe\", \"0:00\", \"#0:03\");\n"
    "}\n";

// The effect draws with identity matrices, so the red square's corners at ±0.5 cover x 80..240 and
// y 75..165 of the 320x240 frame (the 320x180 area sits under a 30-row bar). The lower-left square
// spans -1..-0.8, that is x 0..32 and y 192..210.
const char *const probeEffect =
    "function Probe() {\n"
    "    this.run = function() {\n"
    "        debugPrint(\"seen time \" + getSceneTimeFromStart().toFixed(6));\n"
    "        glMatrixMode(GL_PROJECTION); glLoadIdentity();\n"
    "        glMatrixMode(GL_MODELVIEW); glLoadIdentity();\n"
    "        glDisable(GL_TEXTURE_2D); glDisable(GL_BLEND);\n"
    "        glColor3f(1, 0, 0);\n"
    "        glBegin(GL_QUADS);\n"
    "        glVertex3f(-0.5, -0.5, 0); glVertex3f(0.5, -0.5, 0); glVertex3f(0.5, 0.5, 0); glVertex3f(-0.5, 0.5, 0);\n"
    "        glEnd();\n"
    "        glColor3f(Math.random(), Math.random(), Math.random());\n"
    "        glBegin(GL_QUADS);\n"
    "        glVertex3f(-1, -1, 0); glVertex3f(-0.8, -1, 0); glVertex3f(-0.8, -0.8, 0); glVertex3f(-1, -0.8, 0);\n"
    "        glEnd();\n"
    "        glColor3f(1, 1, 1);\n"
    "    };\n"
    "}\n";

// Writes the three files under a fresh temporary folder and returns that folder. Passing an edited
// effect changes only the script and keeps the engine's 3 s length and 16:9 layout.
std::string makeProbeDemo(const std::string &effect = probeEffect) {
    std::string dir = makeTempDir();
    writeFile(dir + "/data/js/engine.js", probeEngine);
    writeFile(dir + "/data/js/effects/probe.js", effect);
    // Only named in the printed ffmpeg command; the video test writes a real song over it.
    writeFile(dir + "/data/music/song.ogg", "not played");
    return dir;
}

// Six zero-padded digits, matching the frame_%06d.png pattern in the printed ffmpeg command; index
// 7 gives folder + "/frame_000007.png".
std::string framePath(const std::string &folder, int index) {
    char name[32];
    snprintf(name, sizeof(name), "/frame_%06d.png", index);
    return folder + name;
}

// True when stat succeeds, whether the path is a file or a folder; any stat failure counts as
// missing.
bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Counts upward from index 0 and stops at the first gap, so it gives the length of the unbroken
// run starting at frame_000000. A folder without frame 0 counts as 0.
int countFrames(const std::string &folder) {
    int count = 0;
    while (exists(framePath(folder, count))) {
        count++;
    }
    return count;
}

// The times the effect logged, in order, each with the demo time of its location line.
struct SeenTime {
    double logged;  // from the location line, to the millisecond
    double script;  // what the script saw
};

std::vector<SeenTime> seenTimes(const std::string &output) {
    // A match needs a [M:SS.mmm] location line followed directly by the effect's 'seen time' line,
    // so a debugPrint line preceded by any other kind of line is skipped.
    std::regex pattern(R"(\[(\d+):(\d\d)\.(\d\d\d)\] [^\n]*\nseen time ([0-9.]+)\n)");
    std::vector<SeenTime> times;
    for (std::sregex_iterator it(output.begin(), output.end(), pattern), end; it != end; ++it) {
        const std::smatch &match = *it;
        // A location prefix of [1:02.345] gives logged = 1*60 + 2 + 345/1000 = 62.345.
        times.push_back(
            {std::stoi(match[1]) * 60 + std::stoi(match[2]) + std::stoi(match[3]) / 1000.0, std::stod(match[4])});
    }
    return times;
}

// Prepended to the capture runs' switches; the pixel probes and the 320x180 screen-area arithmetic
// assume this 320x240 size.
const std::vector<std::string> window320 = {"--verbose", "--resolution", "320x240"};

// Takes the vector by value, so the switches go in front of a copy and the caller's vector stays
// unchanged.
std::vector<std::string> withWindow(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), window320.begin(), window320.end());
    return arguments;
}

// From 0:00.5 at 10 frames per second for 0:01, the frames fall at 0.5, 0.6, ... 1.4: ten frames,
// numbered 0 to 9.
TEST(CaptureE2eTest, FramesShowTheStartPlusTheirNumberOverTheRate) {
    REQUIRE_DISPLAY();
    std::string demo = makeProbeDemo();
    DemoResult result = runDemo(demo,
                                withWindow({"--capture", "frames", "--captureFps", "10", "--changePosition",
                                            "0:00.5", "--captureLength", "0:01"}));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(countFrames(demo + "/frames"), 10);

    // Every frame seen by the script once, at 0.5 + k / 10 exactly (float), logged at that time.
    std::vector<SeenTime> times = seenTimes(result.output);
    ASSERT_EQ(times.size(), 10u) << result.output;
    for (size_t k = 0; k < times.size(); k++) {
        // The script receives the time as a float, so the expected value is rounded the same way;
        // 0.5 + 3/10 becomes the float nearest 0.8.
        float expected = static_cast<float>(0.5 + k / 10.0);
        EXPECT_NEAR(times[k].script, expected, 1e-6) << "frame " << k;
        // The location line cuts the time to whole milliseconds. If the float of 0.8 lies just
        // below it, floor gives 0.799 while the log may show 0.800, a difference within the 0.0015
        // allowed.
        EXPECT_NEAR(times[k].logged, floor(expected * 1000.0) / 1000.0, 0.0015) << "frame " << k;
    }
    // Progress counts frames from 1, so the last of ten frames reads 'frame 10 of 10'.
    EXPECT_NE(result.output.find("Capture: frame 10 of 10,"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Captured 10 frames into the folder 'frames'"), std::string::npos);
    // The command that makes the video: the frames at their rate, the song from the first frame's time.
    EXPECT_NE(result.output.find("ffmpeg -hide_banner -loglevel error -y -framerate 10 -i frames/frame_%06d.png "
                                 "-ss 0.500000 -t 1.000000 -i " +
                                 demo + "/data/music/song.ogg"),
              std::string::npos)
        << result.output;
    // The mixer stays shut.
    EXPECT_EQ(result.output.find("Mix_OpenAudio"), std::string::npos);
}

// The song lies in the demo folder and the frames where the user started the program: the
// printed command works from there.
TEST(CaptureVideoE2eTest, PrintedFfmpegCommandWorksFromWhereTheCaptureWasStarted) {
    REQUIRE_DISPLAY();
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    REQUIRE_PROGRAM("sox", "sox");
    std::string demo = makeProbeDemo();
    // A real 3 s song replaces the placeholder text, because ffmpeg must decode the audio input
    // named in the printed command.
    ASSERT_TRUE(makeToneSong(demo + "/data/music/song.ogg", 3));
    std::string user = makeTempDir();
    // The program starts in the separate user folder and gets the demo folder as its first
    // argument. The relative target 'shots' therefore lands under the user folder, while the song
    // stays in the demo folder.
    DemoResult result =
        runDemo(user, withWindow({demo, "--capture", "shots", "--captureFps", "10", "--captureLength", "0:00.5"}));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const std::string intro = "Make a video of them with:\n";
    size_t at = result.output.find(intro);
    ASSERT_NE(at, std::string::npos) << result.output;
    at += intro.size();
    // The command is the rest of the line after the intro, up to the next newline.
    std::string command = result.output.substr(at, result.output.find('\n', at) - at);
    // Running it from the user folder checks two things: the frame path is relative to where the
    // program started, and the song path still reaches the demo folder.
    EXPECT_EQ(system(("cd '" + user + "' && " + command).c_str()), 0) << command;
    // For a folder target, the video is expected beside the folder, under the folder's name plus
    // .mp4.
    EXPECT_TRUE(exists(user + "/shots.mp4")) << command;
}

// Without --captureLength, the capture ends at the 3 s length given by setPlaylistLength.
TEST(CaptureE2eTest, CaptureRunsToTheDemosEndByDefault) {
    REQUIRE_DISPLAY();
    std::string demo = makeProbeDemo();
    DemoResult result =
        runDemo(demo, withWindow({"--capture", "frames", "--captureFps", "4", "--changePosition", "0:01.5"}));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // 1.5 s left of the 3 s demo: frames at 1.5, 1.75, ... 2.75.
    EXPECT_EQ(countFrames(demo + "/frames"), 6);
    std::vector<SeenTime> times = seenTimes(result.output);
    ASSERT_EQ(times.size(), 6u);
    // The last frame is 2.75, not 3.0: a frame whose time equals the demo's end is not captured.
    EXPECT_NEAR(times.back().script, 2.75, 1e-6);
}

// Two separate runs must give byte-identical PNGs even though the effect calls Math.random. This
// passes only if Math.random yields the same sequence in both runs.
TEST(CaptureE2eTest, TwoCapturesGiveTheSameBytesAndTheExpectedPixels) {
    REQUIRE_DISPLAY();
    std::string demo = makeProbeDemo();
    // No --changePosition, so capture starts at 0: 0.5 s at 30 frames per second gives 15 frames,
    // indices 0 to 14.
    std::vector<std::string> arguments = {"--captureFps", "30", "--captureLength", "0:00.5"};
    for (const char *folder : {"first", "second"}) {
        std::vector<std::string> run = arguments;
        // Each run writes into its own folder, relative to the demo folder the program runs in.
        run.insert(run.end(), {"--capture", folder});
        DemoResult result = runDemo(demo, withWindow(run));
        ASSERT_EQ(result.exitStatus, 0) << result.output;
    }
    ASSERT_EQ(countFrames(demo + "/first"), 15);
    ASSERT_EQ(countFrames(demo + "/second"), 15);
    for (int k = 0; k < 15; k++) {
        EXPECT_EQ(readWholeFile(framePath(demo + "/first", k)), readWholeFile(framePath(demo + "/second", k)))
            << "frame " << k;
    }

    RgbImage frame;
    // Frame 3 is at 3/30 = 0.1 s, well inside the single 3 s scene.
    ASSERT_TRUE(readPng(framePath(demo + "/first", 3), frame));
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 240);
    struct Probe {
        int x, y;
        int rgb[3];
        const char *what;
    };
    // Rows 5 and 234 lie in the 30-row bars (rows 0..29 and 210..239). Point (10, 60) is in the
    // screen area left of the square's x 80..240, and (160, 120) and (100, 90) fall inside the
    // square's rows 75..165.
    const Probe probes[] = {
        {160, 5, {0, 0, 255}, "bar above the screen area: clear colour"},
        {160, 234, {0, 0, 255}, "bar below the screen area: clear colour"},
        {10, 60, {0, 0, 255}, "screen area outside the square: clear colour"},
        {160, 120, {255, 0, 0}, "the red square in the middle"},
        {100, 90, {255, 0, 0}, "the red square's upper-left part (upright frame)"},
    };
    for (const Probe &probe : probes) {
        const unsigned char *pixel = frame.at(probe.x, probe.y);
        for (int c = 0; c < 3; c++) {
            // A tolerance of 1 per channel allows for rounding when float colours become 8-bit
            // values.
            EXPECT_NEAR(pixel[c], probe.rgb[c], 1) << probe.what << " at " << probe.x << "," << probe.y;
        }
    }
    // The random square differs from frame to frame, so the equal bytes above are no accident.
    RgbImage other;
    // Frame 4 is the next frame; (5, 200) lies inside the random square at x 0..32, y 192..210.
    ASSERT_TRUE(readPng(framePath(demo + "/first", 4), other));
    EXPECT_NE(std::vector<unsigned char>(frame.at(5, 200), frame.at(5, 200) + 3),
              std::vector<unsigned char>(other.at(5, 200), other.at(5, 200) + 3));
}

// The edited effect starts another song on every frame it runs (three frames: 0:00.3 at 10 per
// second). The warning is still expected exactly once, and the audio mixer never opens.
TEST(CaptureE2eTest, ASongChangeWarnsThatTheVideoKeepsTheStartUpSong) {
    REQUIRE_DISPLAY();
    std::string effect = probeEffect;
    // 23 is the length of 'this.run = function() {', so the replacement keeps the opening brace
    // and adds the two calls at the start of the body.
    effect.replace(effect.find("this.run = function() {"), 23,
                   "this.run = function() { soundAddSongToPlaylist(\"data/music/other.ogg\"); soundPlaySong(0);");
    std::string demo = makeProbeDemo(effect);
    DemoResult result =
        runDemo(demo, withWindow({"--capture", "frames", "--captureFps", "10", "--captureLength", "0:00.3"}));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(countOccurrences(result.output,
                               "WARNING: Song 0 is not played during a capture: the video keeps the start-up song\n"),
              1)
        << result.output;
    EXPECT_EQ(result.output.find("Mix_OpenAudio"), std::string::npos);
}

// One refused command line: its switches, the demo length put into probeEngine, extra environment
// entries for the child, and the error line expected in the output.
struct RefusedCase {
    const char *name;
    std::vector<std::string> arguments;
    std::string engineLength;  // the demo's setPlaylistLength text
    // Extra variables for the child, such as PATH=/nonexistent so that ffmpeg cannot be found.
    std::vector<std::string> environment;
    std::string error;
};

// GoogleTest calls this to print a parameter, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const RefusedCase &c, std::ostream *out) { *out << c.name; }

// Switch order is free (RateNotANumber gives --captureFps first), and each bad value is quoted
// back in the message. StartAtTheEnd starts at 0:03 on a 0:03 demo, so nothing remains to capture.
// TargetIsAFile names an existing file, so creating the folder fails with the system's ENOTDIR
// text.
const RefusedCase refusedCases[] = {
    {"RateZero",
     {"--capture", "f", "--captureFps", "0"},
     "0:03",
     {},
     "ERROR: Capture frames per second '0' is not a whole number from 1 to 240\n"},
    {"RateTooHigh",
     {"--capture", "f", "--captureFps", "241"},
     "0:03",
     {},
     "ERROR: Capture frames per second '241' is not a whole number from 1 to 240\n"},
    {"RateNotANumber",
     {"--captureFps", "30fps", "--capture", "f"},
     "0:03",
     {},
     "ERROR: Capture frames per second '30fps' is not a whole number from 1 to 240\n"},
    {"LengthMalformed",
     {"--capture", "f", "--captureLength", "1:3x"},
     "0:03",
     {},
     "ERROR: Capture length '1:3x' is not a time above zero, written M:SS.f\n"},
    {"LengthZero",
     {"--capture", "f", "--captureLength", "0:00"},
     "0:03",
     {},
     "ERROR: Capture length '0:00' is not a time above zero, written M:SS.f\n"},
    {"LengthNA",
     {"--capture", "f", "--captureLength", "N/A"},
     "0:03",
     {},
     "ERROR: Capture length 'N/A' is not a time above zero, written M:SS.f\n"},
    {"EmptyTarget",
     {"--capture", ""},
     "0:03",
     {},
     "ERROR: Capture target is empty: give a folder, or a file ending in .mp4, .mkv or .webm\n"},
    {"DemoWithoutEnd",
     {"--capture", "f"},
     "N/A",
     {},
     "ERROR: The demo has no end (length N/A): give --captureLength to say how much to capture\n"},
    {"StartAtTheEnd",
     {"--capture", "f", "--changePosition", "0:03"},
     "0:03",
     {},
     "ERROR: Nothing to capture: the first captured time 0:03.000 is at or past the demo's end at 0:03.000\n"},
    {"TargetIsAFile",
     {"--capture", "data/js/engine.js"},
     "0:03",
     {},
     "ERROR: Cannot create the capture folder 'data/js/engine.js': Not a directory\n"},
    {"VideoWithoutFfmpeg",
     {"--capture", "out.mp4"},
     "0:03",
     {"PATH=/nonexistent"},
     "ERROR: Capturing the video 'out.mp4' needs ffmpeg (Debian package ffmpeg), which is not on the PATH; "
     "capture to a folder of PNG frames instead\n"},
};

class CaptureRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CaptureRefusedTest, EndsWithTheReasonAndStatusOneBeforeDrawing) {
    const RefusedCase &c = GetParam();
    std::string dir = makeTempDir();
    std::string engine = probeEngine;
    // The first '0:03' in probeEngine is the setPlaylistLength argument; the scene's end comes
    // later as '#0:03' and stays as it is.
    engine.replace(engine.find("0:03"), 4, c.engineLength);
    writeFile(dir + "/data/js/engine.js", engine);
    writeFile(dir + "/data/js/effects/probe.js", probeEffect);
    std::vector<std::string> arguments = c.arguments;
    // --verbose is added so the output can show the startup and progress lines that a refusal must
    // come before.
    arguments.push_back("--verbose");
    DemoResult result = runDemo(dir, arguments, 30, c.environment);
    // timedOut staying false shows the program ended by itself after refusing.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.output.find(c.error), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Extension and remaining initializations started."), std::string::npos);
    EXPECT_EQ(result.output.find("Capture: frame"), std::string::npos);
    // Checked for every case, though only VideoWithoutFfmpeg names out.mp4; no video may be left
    // behind.
    EXPECT_FALSE(exists(dir + "/out.mp4"));
}

// The lambda names each instance after its case, e.g.
// Switches/CaptureRefusedTest.EndsWithTheReasonAndStatusOneBeforeDrawing/RateZero.
INSTANTIATE_TEST_SUITE_P(Switches, CaptureRefusedTest, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

// From 0:01 for 0:01.2 at 25 frames per second: 1.2 × 25 = 30 frames, and a 1.2 s video whose
// sound starts at the song's second 1.
TEST(SlowCaptureVideoE2eTest, VideoHasTheCapturesLengthAndTheSongFromTheFirstCapturedTime) {
    REQUIRE_DISPLAY();
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    REQUIRE_PROGRAM("sox", "sox");
    std::string demo = makeProbeDemo();
    ASSERT_TRUE(makeToneSong(demo + "/data/music/song.ogg", 3));
    DemoResult result = runDemo(demo,
                                withWindow({"--capture", "video/probe.mp4", "--captureFps", "25", "--changePosition",
                                            "0:01", "--captureLength", "0:01.2"}),
                                60);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("Captured 30 frames into the video 'video/probe.mp4'"), std::string::npos)
        << result.output;

    std::string video = demo + "/video/probe.mp4";
    std::string streams = commandOutput("ffprobe -v error -show_entries stream=codec_type,width,height,nb_frames "
                                        "-of compact=p=0 '" +
                                        video + "'");
    // compact=p=0 prints each stream as key=value pairs joined by '|', in the order requested, so
    // the video stream matches as one string.
    EXPECT_NE(streams.find("codec_type=video|width=320|height=240|nb_frames=30"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_type=audio"), std::string::npos) << streams;
    double duration =
        atof(commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + video + "'").c_str());
    EXPECT_NEAR(duration, 1.2, 0.05);

    // The sound starts with the song's second 1, where the capture starts, and lasts its length.
    std::string raw = demo + "/sound.raw";
    // Decodes only the audio (-vn) to raw signed 16-bit little-endian stereo at 44100 Hz, so
    // readLeftChannel can read samples with no container around them.
    ASSERT_EQ(system(("ffmpeg -v error -y -i '" + video + "' -vn -f s16le -ac 2 -ar 44100 '" + raw + "'").c_str()),
              0);
    std::vector<int16_t> left = readLeftChannel(raw);
    // Sample count over the rate gives the sound's length in seconds; it must match the 1.2 s
    // capture, not the 3 s song.
    EXPECT_NEAR(left.size() / static_cast<double>(DISK_AUDIO_RATE), 1.2, 0.05);
    ASSERT_GT(left.size(), 8820u);
    EXPECT_EQ(toneSecondOf(pitchOf(left, 2205, 8820)), 1);
}

// A disk that fills while ffmpeg writes: ffmpeg says so and still ends with status 0. The run
// must fail all the same. A file size limit stands in for the full disk (with SIGXFSZ ignored,
// writes past it fail as writes to a full disk do).
TEST(CaptureVideoE2eTest, VideoOnAFullDiskFailsWithWhatFfmpegSaid) {
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    std::string demo = makeProbeDemo();
    // Without the song, whose file here is no song.
    std::string engine = probeEngine;
    // Erases the whole setPlaylistMusic line, from its indentation through its newline.
    engine.erase(engine.find("    setPlaylistMusic"), strlen("    setPlaylistMusic(\"data/music/song.ogg\");\n"));
    writeFile(demo + "/data/js/engine.js", engine);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit drops to 2048 bytes; rlim_max stays as it was, so the later setrlimit
    // can raise the soft limit back.
    small.rlim_cur = 2048;
    // The signal is ignored before the limit is set. From then on, a write past the limit fails
    // with EFBIG instead of killing a process. Child processes inherit both the limit and the
    // ignored disposition across fork and exec.
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    DemoResult result =
        runDemo(demo, withWindow({"--capture", "full.mkv", "--captureFps", "25", "--captureLength", "0:02"}), 60);
    // Restored right after the run and before any assertion that could return early, so later
    // tests in this process get the normal limit and handler.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    // Here ffmpeg's header fits and the status is 0; where the header would not fit, ffmpeg
    // fails outright, and the run must fail the same way.
    bool reported = result.output.find("ERROR: ffmpeg reported errors: the video 'full.mkv' is not complete:\n") !=
        std::string::npos;
    bool failed = result.output.find("ERROR: ffmpeg failed (status 1): the video 'full.mkv' is not complete:\n") !=
        std::string::npos;
    EXPECT_TRUE(reported || failed) << result.output;
    // 'File too large' is the system's text for EFBIG, and it is expected among what ffmpeg said.
    EXPECT_NE(result.output.find("File too large"), std::string::npos) << result.output;
    // 50 frames is 25 per second over 0:02; the success line must not appear for the incomplete
    // video.
    EXPECT_EQ(result.output.find("Captured 50 frames into the video"), std::string::npos) << result.output;
}

}  // namespace

namespace {

// Drives a live program through keys. Each step waits for the log line it expects before sending
// the next key, so no key is sent before the program has shown the result of the one before.
TEST(ScreenshotE2eTest, F12InToolModeWritesTheFrameOnScreenAndKeepsEarlierShots) {
    REQUIRE_DISPLAY();
    std::string demo = makeProbeDemo();
    DemoProcess program(demo, {"--tool", "--noMenu", "--muteSound", "--resolution", "320x240"});
    ASSERT_TRUE(program.waitForOutput("Demo started.")) << program.output();
    // Paused, both shots show the same moment: the second must not replace the first.
    ASSERT_TRUE(program.sendKeys("ctrl+3"));
    ASSERT_TRUE(program.waitForOutput("Demo paused.")) << program.output();
    ASSERT_TRUE(program.sendKeys("F12"));
    ASSERT_TRUE(program.waitForOutput(".png\n")) << program.output();
    ASSERT_TRUE(program.sendKeys("F12"));
    // A second shot with the same name is expected to get '-2' before the extension.
    ASSERT_TRUE(program.waitForOutput("-2.png\n")) << program.output();
    ASSERT_TRUE(program.sendKeys("Escape"));
    DemoResult result = program.finish();
    EXPECT_EQ(result.exitStatus, 0);

    std::smatch match;
    // Group 1 is the path without its extension, and groups 2 to 4 are the demo time's M, SS and
    // mmm. A name ending in 0_01.234 is then looked for as [0:01.234].
    std::regex pattern(R"(Screenshot written: (screenshots/velmora-(\d+)_(\d\d)\.(\d\d\d))\.png\n)");
    ASSERT_TRUE(std::regex_search(result.output, match, pattern)) << result.output;
    std::string first = demo + "/" + match[1].str() + ".png";
    std::string second = demo + "/" + match[1].str() + "-2.png";
    // regex_search stops at the first shot, so the second shot's name is built from it and sought
    // on its own.
    EXPECT_NE(result.output.find("Screenshot written: " + match[1].str() + "-2.png\n"), std::string::npos);
    // The name carries the demo time of the location line.
    EXPECT_NE(result.output.find("[" + match[2].str() + ":" + match[3].str() + "." + match[4].str() + "]"),
              std::string::npos);

    for (const std::string &path : {first, second}) {
        RgbImage shot;
        ASSERT_TRUE(readPng(path, shot)) << path;
        ASSERT_EQ(shot.width, 320);
        ASSERT_EQ(shot.height, 240);
        // Channel 2 is blue and channel 0 is red: (160, 5) lies in the top bar and (100, 90) in
        // the red square.
        EXPECT_NEAR(shot.at(160, 5)[2], 255, 1) << path << ": clear colour in the bar";
        EXPECT_NEAR(shot.at(160, 5)[0], 0, 1) << path;
        EXPECT_NEAR(shot.at(100, 90)[0], 255, 1) << path << ": the red square, upright";
        EXPECT_NEAR(shot.at(100, 90)[2], 0, 1) << path;
    }
}

// Without --tool, F12 must produce no screenshot log line and no screenshots folder.
TEST(ScreenshotE2eTest, F12OutsideToolModeDoesNothing) {
    REQUIRE_DISPLAY();
    std::string demo = makeProbeDemo();
    DemoProcess program(demo, {"--verbose", "--noMenu", "--muteSound", "--resolution", "320x240"});
    ASSERT_TRUE(program.waitForOutput("Demo started.")) << program.output();
    ASSERT_TRUE(program.sendKeys("F12"));
    ASSERT_TRUE(program.sendKeys("Escape"));
    DemoResult result = program.finish();
    EXPECT_EQ(result.output.find("Screenshot"), std::string::npos);
    EXPECT_FALSE(exists(demo + "/screenshots"));
}

}  // namespace
