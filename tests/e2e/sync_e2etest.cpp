#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/diskAudioTone.h"
#include "support/testSupport.h"
#include "sync/fakeEditor.h"

// The real program with sync tracks: a small fake editor on the loopback address edits them live,
// and a second run plays what the editor saved.

namespace {

// A demo of the given length (and music, when given) whose one scene, from the start, prints its
// time and two tracks every frame; with the track file "pre:loaded" in data/sync.
std::string makeSyncDemo(const std::string &length, const std::string &music = "") {
    std::string path = makeTempDir();
    writeFile(path + "/data/js/engine.js",
              "function processDemoScript() { setPlaylistLength('" + length + "'); setPlaylistMusic('" + music +
                  "'); }\n"
                  "function processPlayer() {\n"
                  "  addPlayerEffect('Probe', 'data/js/probe.js');\n"
                  "  addPlayerScene(undefined, 'probe', 'Probe', '0:00', '#" +
                  length +
                  "');\n"
                  "}\n");
    writeFile(path + "/data/js/probe.js",
              "function Probe() { this.run = function() {\n"
              "  debugPrint('sync t=' + getSceneTimeFromStart().toFixed(4) + ' a=' + syncGetValue('group:a') +"
              " ' b=' + syncGetValue('b'));\n"
              "}; }\n");
    writeFile(path + "/data/sync/pre%3Aloaded.track", "0 42 step\n");
    return path;
}

struct ProbeLine {
    size_t at;  // position in the output
    double t, a, b;
};

// Connects the fake editor to a started demo, greeted and told of the demo's three tracks.
void connectEditor(FakeEditor &editor, DemoProcess &process) {
    std::function<void()> drain = [&]() { process.output(); };
    // Waiting for the start also starts the program again when the display refused it.
    ASSERT_TRUE(process.waitForOutput("\nDemo started.\n", 30)) << process.output();
    ASSERT_TRUE(editor.accept(20, drain)) << process.output();
    ASSERT_EQ(editor.takeGreeting(10, drain), "hello, synctracker!");
    ASSERT_TRUE(editor.send("hello, demo!"));
    // Tracks from files first, then those the script asked for, in the order it asked.
    ASSERT_TRUE(editor.waitForTracks(3, 10, drain)) << process.output();
    EXPECT_EQ(editor.trackNames, (std::vector<std::string>{"pre:loaded", "group:a", "b"}));
}

// Reads the editor's side and the demo's output until the condition holds; false on timeout or
// when the demo ends the connection.
bool pumpEditorUntil(FakeEditor &editor, DemoProcess &process, const std::function<bool()> &condition,
                     double seconds) {
    double end = fakeEditorNow() + seconds;
    while (fakeEditorNow() < end) {
        process.output();
        if (!editor.receiveAvailable(5) || !editor.parseMessages()) {
            return false;
        }
        if (condition()) {
            return true;
        }
    }
    return false;
}

std::vector<ProbeLine> probeLines(const std::string &output, size_t from = 0) {
    std::vector<ProbeLine> lines;
    const std::string marker = "\nsync t=";
    for (size_t at = output.find(marker, from); at != std::string::npos; at = output.find(marker, at + 1)) {
        size_t end = output.find('\n', at + 1);
        if (end == std::string::npos) {
            break;
        }
        ProbeLine line = {at, 0, 0, 0};
        if (sscanf(output.substr(at + 1, end - at - 1).c_str(), "sync t=%lf a=%lf b=%lf", &line.t, &line.a,
                   &line.b) == 3) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Track b as the editor sets it below: 1 smooth to 5 over rows 0..32, ramp to 2 over 32..64, then 2.
double expectedB(double t) {
    double row = t * 16.0;
    if (row < 32) {
        double x = row / 32;
        return 1 + 4 * (3 * x * x - 2 * x * x * x);
    }
    if (row < 64) {
        double x = (row - 32) / 32;
        return 5 - 3 * x * x;
    }
    return 2;
}

const std::vector<std::string> RUN_ARGUMENTS = {"--noMenu", "--verbose", "--muteSound", "--resolution", "320x180"};

std::vector<std::string> withArguments(std::vector<std::string> extra) {
    std::vector<std::string> arguments = RUN_ARGUMENTS;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

}  // namespace

TEST(SlowSyncEndToEnd, EditorSessionAndTheSavedTracksPlayedWithoutIt) {
    REQUIRE_DISPLAY();
    std::string demo = makeSyncDemo("0:30");
    FakeEditor editor;
    ASSERT_GT(editor.port(), 0);
    DemoProcess process(demo, withArguments({"--syncEditor", editor.address()}));
    connectEditor(editor, process);
    if (HasFatalFailure()) {
        return;
    }
    auto pumpUntil = [&](const std::function<bool()> &condition, double seconds) {
        return pumpEditorUntil(editor, process, condition, seconds);
    };

    ASSERT_TRUE(editor.send(pauseMessage(true)));
    ASSERT_TRUE(pumpUntil([&]() { return process.output().find("\nDemo paused.\n") != std::string::npos; }, 10));
    // a: 10 at the start, 20 at 10 s, linear: 10 + t.
    ASSERT_TRUE(editor.send(
        setKeyMessage(1, 0, 10.0f, 1) + setKeyMessage(1, 160, 20.0f, 1) + setKeyMessage(2, 0, 1.0f, 2) +
        setKeyMessage(2, 32, 5.0f, 3) + setKeyMessage(2, 64, 2.0f, 0) + setRowMessage(0) + pauseMessage(false)));
    ASSERT_TRUE(pumpUntil([&]() { return process.output().find("\nDemo unpaused.\n") != std::string::npos; }, 10));
    size_t unpaused = process.output().find("\nDemo unpaused.\n");
    editor.rows.clear();
    ASSERT_TRUE(pumpUntil(
        [&]() {
            std::vector<ProbeLine> lines = probeLines(process.output(), unpaused);
            return !lines.empty() && lines.back().t > 1.5;
        },
        20));
    std::vector<ProbeLine> played = probeLines(process.output(), unpaused);
    ASSERT_GT(played.size(), 10u);
    // Started again from row 0 and played the keys.
    EXPECT_LT(played.front().t, 0.2);
    for (const ProbeLine &line : played) {
        ASSERT_NEAR(line.a, 10 + line.t, 2e-3) << line.t;
        ASSERT_NEAR(line.b, expectedB(line.t), 2e-3) << line.t;
    }
    // Each new row went to the editor once, in order, as the demo played.
    ASSERT_GT(editor.rows.size(), 10u);
    for (size_t i = 1; i < editor.rows.size(); i++) {
        ASSERT_GT(editor.rows[i], editor.rows[i - 1]);
    }
    EXPECT_LE(editor.rows.back(), static_cast<uint32_t>(played.back().t * 16 + 2));

    // Deleting a's second key leaves 10 from then on.
    size_t beforeDelete = process.output().size();
    ASSERT_TRUE(editor.send(deleteKeyMessage(1, 160)));
    ASSERT_TRUE(pumpUntil(
        [&]() {
            std::vector<ProbeLine> lines = probeLines(process.output(), beforeDelete);
            return lines.size() > 5 && lines.back().t > 2.0;
        },
        20));
    std::vector<ProbeLine> afterDelete = probeLines(process.output(), beforeDelete);
    size_t firstFlat = 0;
    while (firstFlat < afterDelete.size() && afterDelete[firstFlat].a != 10) {
        firstFlat++;
    }
    ASSERT_LT(firstFlat, afterDelete.size() - 1);
    for (size_t i = firstFlat; i < afterDelete.size(); i++) {
        ASSERT_EQ(afterDelete[i].a, 10) << afterDelete[i].t;
    }

    // The editor moves the demo to row 320: 20 seconds.
    size_t beforeSeek = process.output().size();
    ASSERT_TRUE(editor.send(setRowMessage(320)));
    ASSERT_TRUE(pumpUntil(
        [&]() {
            std::vector<ProbeLine> lines = probeLines(process.output(), beforeSeek);
            return !lines.empty() && lines.back().t >= 20.0 && !editor.rows.empty() && editor.rows.back() > 320;
        },
        20))
        << process.output().substr(beforeSeek);
    std::vector<ProbeLine> afterSeek = probeLines(process.output(), beforeSeek);
    EXPECT_LT(afterSeek.back().t, 21.0);
    EXPECT_EQ(afterSeek.back().b, 2);

    ASSERT_TRUE(editor.send(saveTracksMessage()));
    ASSERT_TRUE(pumpUntil(
        [&]() { return process.output().find("Sync tracks saved: 3 of 3 in 'data/sync'") != std::string::npos; },
        10));
    EXPECT_EQ(readWholeFile(demo + "/data/sync/group%3Aa.track"),
              "# velmora sync track group:a\n# row value interpolation\n0 10 linear\n");
    EXPECT_EQ(readWholeFile(demo + "/data/sync/b.track"),
              "# velmora sync track b\n# row value interpolation\n0 1 smooth\n32 5 ramp\n64 2 step\n");
    EXPECT_EQ(readWholeFile(demo + "/data/sync/pre%3Aloaded.track"),
              "# velmora sync track pre:loaded\n# row value interpolation\n0 42 step\n");
    ASSERT_TRUE(process.closeWindow());
    DemoResult first = process.finish();
    EXPECT_EQ(first.exitStatus, 0) << first.output;
    EXPECT_NE(first.output.find("INFO: Sync editor connected at " + editor.address() + "\n"), std::string::npos);
    EXPECT_EQ(first.output.find("WARNING"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("ERROR"), std::string::npos) << first.output;

    // Played again with no editor: the same values at the same times.
    DemoProcess second(demo, withArguments({}));
    ASSERT_TRUE(second.waitForOutput("sync t=1.5", 20)) << second.output();
    ASSERT_TRUE(second.closeWindow());
    DemoResult replay = second.finish();
    EXPECT_EQ(replay.exitStatus, 0) << replay.output;
    std::vector<ProbeLine> replayed = probeLines(replay.output);
    ASSERT_GT(replayed.size(), 10u);
    for (const ProbeLine &line : replayed) {
        ASSERT_EQ(line.a, 10) << line.t;
        ASSERT_NEAR(line.b, expectedB(line.t), 2e-3) << line.t;
    }
    EXPECT_EQ(replay.output.find("Sync editor"), std::string::npos) << replay.output;
    EXPECT_EQ(replay.output.find("WARNING"), std::string::npos) << replay.output;
}

// No editor, or one that never answers: the demo plays as fast as without the connection, and
// says so once, at information level.
TEST(SlowSyncEndToEnd, WithoutAnAnsweringEditorTheDemoPlaysAtFullSpeed) {
    REQUIRE_DISPLAY();
    std::string demo = makeSyncDemo("0:03");
    DemoResult baseline = runDemo(demo, withArguments({}));
    ASSERT_EQ(baseline.exitStatus, 0) << baseline.output;
    size_t baselineFrames = probeLines(baseline.output).size();
    ASSERT_GT(baselineFrames, 30u) << baseline.output;

    struct Case {
        const char *what;
        bool listening;  // a listener that never accepts nor greets
        const char *logLine;
    } cases[] = {
        {"nothing listening", false, "INFO: No sync editor answers at 127.0.0.1:%d; trying again every 2 seconds\n"},
        {"silent listener", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeEditor editor;
        if (!c.listening) {
            editor.stopListening();
        }
        DemoProcess process(demo,
                            {"--noMenu", "--tool", "--muteSound", "--resolution", "320x180", "--syncEditor",
                             editor.address()});
        // Tool mode holds the end until Escape.
        ASSERT_TRUE(process.waitForOutput("Demo end reached")) << process.output();
        ASSERT_TRUE(process.sendKeys("Escape"));
        DemoResult result = process.finish();
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        size_t frames = probeLines(result.output).size();
        EXPECT_GT(frames * 2, baselineFrames) << frames << " frames against " << baselineFrames;
        EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
        // Retried after two seconds, but said once; a listener that never greets is waited for quietly.
        char line[256];
        snprintf(line, sizeof(line), c.logLine, editor.port());
        EXPECT_EQ(countOccurrences(result.output, "ync editor"), c.listening ? 0 : 1) << result.output;
        if (!c.listening) {
            EXPECT_EQ(countOccurrences(result.output, line), 1) << result.output;
        }
    }
}

// The editor's row moves the music with the clock: paused after a jump to row 80 (5 s), the song
// stops where the demo's clock stands.
TEST(SlowSyncEndToEnd, EditorRowTakesTheMusicAlong) {
    REQUIRE_DISPLAY();
    REQUIRE_PROGRAM("sox", "sox");
    std::string demo = makeSyncDemo("0:20", "data/music/tone.ogg");
    ASSERT_TRUE(makeToneSong(demo + "/data/music/tone.ogg", 12));
    std::string audio = demo + "/out.raw";
    FakeEditor editor;
    DemoProcess process(demo, {"--noMenu", "--verbose", "--resolution", "320x180", "--syncEditor", editor.address()},
                        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio, "SDL_DISKAUDIODELAY=92"});
    connectEditor(editor, process);
    if (HasFatalFailure()) {
        return;
    }
    auto playedPast = [&](double seconds) {
        return [&, seconds]() {
            std::vector<ProbeLine> lines = probeLines(process.output());
            return !lines.empty() && lines.back().t > seconds;
        };
    };
    ASSERT_TRUE(pumpEditorUntil(editor, process, playedPast(1.0), 20));
    ASSERT_TRUE(editor.send(setRowMessage(80)));
    ASSERT_TRUE(pumpEditorUntil(editor, process, playedPast(6.3), 20)) << process.output();
    ASSERT_TRUE(editor.send(pauseMessage(true)));
    auto paused = [&]() { return process.output().find("\nDemo paused.\n") != std::string::npos; };
    ASSERT_TRUE(pumpEditorUntil(editor, process, paused, 10));
    // Long enough a silence to be told from the song.
    process.waitForOutput("never printed", 0.6);
    ASSERT_TRUE(process.closeWindow());
    DemoResult result = process.finish();
    ASSERT_EQ(result.exitStatus, 0) << result.output;

    // The demo time of the pause: the location line before "Demo paused.".
    size_t pauseLine = result.output.find("\nDemo paused.\n");
    size_t location = result.output.rfind("\n[", pauseLine);
    int minutes = 0;
    double seconds = 0;
    ASSERT_EQ(sscanf(result.output.c_str() + location + 1, "[%d:%lf]", &minutes, &seconds), 2) << result.output;
    double pausedAt = minutes * 60 + seconds;
    EXPECT_GT(pausedAt, 6.0);
    std::vector<int16_t> left = readLeftChannel(audio);
    std::vector<size_t> silences = silenceStarts(left, 0.2);
    ASSERT_FALSE(silences.empty()) << "the music never paused";
    EXPECT_NEAR(tonePositionAt(left, silences.front()), pausedAt, MUSIC_IN_STEP_SECONDS);
}
