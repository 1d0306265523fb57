#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/audio/songCheck.h"

// The verdict on a song from how its check's child ended: stand-in children that crash, report
// a reason or pass, so each ending is seen without a decoder that really fails.

namespace {

struct ChildCase {
    const char *name;
    const char *script;  // the stand-in child's shell body
    SongVerdict verdict;
    const char *reason;  // what the error line says after "is refused: ", "" when none
};

const ChildCase CHILD_CASES[] = {
    {"Passes", "exit 0", SONG_SAFE, ""},
    {"ReportsAReason", "printf 'it cannot be decoded: broken' >&3", SONG_REFUSED, "it cannot be decoded: broken"},
    {"CrashesWithSigfpe", "kill -FPE $$", SONG_REFUSED, "it crashed the decoder (Floating point exception)"},
    {"CrashesWithSigsegv", "kill -SEGV $$", SONG_REFUSED, "it crashed the decoder (Segmentation fault)"},
    {"RunsOutOfProcessorTime", "kill -XCPU $$", SONG_REFUSED, "it took longer than 30 s to decode"},
    {"EndsWithAStatus", "exit 3", SONG_REFUSED, "its check ended with status 3"},
};

class SongCheckTest : public ::testing::TestWithParam<ChildCase> {
  protected:
    void SetUp() override {
        folder = makeTempDir();
        song = folder + "/song.ogg";
        writeFile(song, "not decoded by the stand-in");
    }
    void TearDown() override {
        songCheckReset();
        songCheckSetProgram(NULL);
        std::filesystem::remove_all(folder);
    }
    // A stand-in child: checks that it was given the switch and the song, then runs the body.
    void standIn(const std::string &body) {
        std::string program = folder + "/child.sh";
        writeFile(program, "#!/bin/sh\n[ \"$1\" = '" SONG_CHECK_SWITCH "' ] && [ \"$2\" = '" + song +
                               "' ] || exit 9\n" + body + "\n");
        chmod(program.c_str(), 0700);
        songCheckSetProgram(program.c_str());
    }
    std::string folder;
    std::string song;
};

TEST_P(SongCheckTest, VerdictAndErrorLineFollowHowTheChildEnded) {
    const ChildCase &c = GetParam();
    standIn(c.script);
    LogCapture log;
    EXPECT_EQ(songCheckVerdict(song.c_str(), true), c.verdict);
    std::string line = "ERROR: Song '" + song + "' is refused: " + c.reason + ". The demo plays on without it.";
    if (c.verdict == SONG_REFUSED) {
        EXPECT_TRUE(hasLogLine(log.text(), line)) << log.text();
    } else {
        EXPECT_EQ(log.text().find("refused"), std::string::npos) << log.text();
    }
    // Known from then on, and said once.
    EXPECT_EQ(songCheckVerdict(song.c_str(), false), c.verdict);
    EXPECT_EQ(songCheckAwait(song.c_str()), c.verdict);
    EXPECT_EQ(log.text().find("refused", log.text().find("refused") + 1), std::string::npos) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Children, SongCheckTest, ::testing::ValuesIn(CHILD_CASES),
                         [](const ::testing::TestParamInfo<ChildCase> &info) { return info.param.name; });

TEST_F(SongCheckTest, ASongSavedAnewIsCheckedAnew) {
    standIn("printf 'refused once' >&3");
    EXPECT_EQ(songCheckVerdict(song.c_str(), true), SONG_REFUSED);
    standIn("exit 0");
    EXPECT_EQ(songCheckVerdict(song.c_str(), true), SONG_REFUSED);
    writeFile(song, "saved anew, a different size");
    EXPECT_EQ(songCheckVerdict(song.c_str(), true), SONG_SAFE);
}

TEST_F(SongCheckTest, WithoutAProgramSongsAreNotChecked) {
    songCheckSetProgram(NULL);
    EXPECT_EQ(songCheckVerdict(song.c_str(), false), SONG_SAFE);
}

}  // namespace
