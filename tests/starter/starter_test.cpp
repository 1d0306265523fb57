#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/starter/starter.h"

namespace {

// A disk that fills while the starter is written leaves nothing behind, so the same --new works
// once there is room again.
TEST(StarterTest, FullDiskLeavesNoHalfStarter) {
    std::string parent = makeTempDir();
    std::string folder = parent + "/demo";
    // A file size limit stands in for the full disk: writes past it fail with EFBIG.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = 0;
    std::string log = logOf([&] { result = starterWrite(folder.c_str()); });
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("ERROR: Cannot write '" + folder + "/"), std::string::npos) << log;
    EXPECT_EQ(commandOutput("ls -A '" + parent + "'"), "") << "a half starter or its temporary folder is left";

    EXPECT_EQ(starterWrite(folder.c_str()), 0);
    int count = 0;
    const StarterFile *files = getStarterFiles(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(readWholeFile(folder + "/" + files[i].path),
                  std::string(reinterpret_cast<const char *>(files[i].bytes), files[i].size))
            << files[i].path;
    }
    EXPECT_EQ(commandOutput("ls -A '" + parent + "'"), "demo\n");
    // An empty folder the user made is filled too; one holding anything is refused.
    std::string empty = parent + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    EXPECT_EQ(starterWrite(empty.c_str()), 0);
    EXPECT_EQ(starterWrite(empty.c_str()), -1);
}

}  // namespace
