#include <gtest/gtest.h>

#include <string>

#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/javascript/jsText.h"

// readFile gives scripts a plain string of any file's bytes: decoded as UTF-8 with U+FFFD for
// what is malformed and NULs kept. Raw bytes pushed as they are made Duktape take a file that
// starts with 0xFF or 0x80-0x82 for a symbol, and cut the text at its first NUL.

namespace {

// The string's UTF-16 code units as hex, the way scripts see them.
std::string codeUnits(const std::string &expression) {
    return scriptValue("(function(s) { var u = []; for (var i = 0; i < s.length; i++) "
                       "u.push(s.charCodeAt(i).toString(16)); return typeof s + ':' + u.join(' '); })(" +
                       expression + ")");
}

class ReadFileTest : public ::testing::Test {
  protected:
    std::string directory;

    void SetUp() override {
        directory = makeTempDir();
        testing::internal::CaptureStdout();
        setStartPath((directory + "/velmora").c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(jsInit(), 0);
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        jsDeinit();
        memoryDeinit();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(ReadFileTest, AnyBytesComeBackAsAPlainStringWithEveryByteAccountedFor) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *units;
    } cases[] = {
        {"leading 0xff",
         "\xff"
         "abc",
         "string:fffd 61 62 63"},
        {"leading 0x80",
         "\x80"
         "a",
         "string:fffd 61"},
        {"leading 0x81", "\x81", "string:fffd"},
        {"leading 0x82",
         "\x82"
         "\x82",
         "string:fffd fffd"},
        {"NUL inside", std::string("a\0b", 3), "string:61 0 62"},
        {"NUL first", std::string("\0z", 2), "string:0 7a"},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "string:e9 20ac d83d de00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(directory + "/data/file.txt", c.bytes);
        EXPECT_EQ(codeUnits("readFile('file.txt')"), c.units);
    }
    EXPECT_EQ(scriptValue("typeof readFile('missing.txt')"), "undefined");
}

// Malformed UTF-8 as the Encoding Standard decodes it: one U+FFFD per maximal malformed part.
TEST(Utf8DecodeTest, MalformedSequencesBecomeOneReplacementEach) {
    const std::string replacement = "\xef\xbf\xbd";
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"ascii", "plain", "plain"},
        {"overlong two bytes", "\xc0\x80", replacement + replacement},
        {"overlong three bytes", "\xe0\x80\x80", replacement + replacement + replacement},
        {"surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
        {"past U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"cut three-byte sequence",
         "\xe2\x82"
         "a",
         replacement + "a"},
        {"cut at the end", "a\xf0\x9f\x98", "a" + replacement},
        {"lone continuation", "\xbf", replacement},
        {"0xfe and 0xff", "\xfe\xff", replacement + replacement},
        {"largest character", "\xf4\x8f\xbf\xbf", "\xed\xaf\xbf\xed\xbf\xbf"},
        {"NUL", std::string("\0", 1), std::string("\0", 1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(jsDecodeUtf8(c.bytes.data(), c.bytes.size()), c.text) << c.name;
    }
}

}  // namespace
