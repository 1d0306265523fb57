/*
 * Tests shaderCheck, which either accepts a shader text or fills a reason buffer. Case builders
 * produce texts that pass each limit: total size, expression length, macro expansion, nesting
 * depth and token pasting. Those texts must be refused with a reason containing the expected
 * phrase. Smaller versions of the same shapes, plus real-world macro and conditional idioms, must
 * be accepted. Every .fs, .vs and .gs file found under the source and test data folders must also
 * pass.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testSupport.h"
#include "system/graphics/shaderCheck.h"

// Shader texts the driver's compiler would crash on or expand without end are refused with their
// reason, and every real shader we know of passes.

namespace {

std::string repeat(const std::string &text, int count) {
    std::string result;
    for (int i = 0; i < count; i++) {
        result += text;
    }
    return result;
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Wraps a body in main() and uses x, so every body must declare x.
std::string fragment(const std::string &body) { return "void main() {\n" + body + "\ngl_FragColor = vec4(x);\n}\n"; }

// Each level names the one below twice.
std::string doublingDefines(int levels) {
    std::string text = "#define A0 x\n";
    for (int i = 1; i <= levels; i++) {
        text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " + A" + std::to_string(i - 1) + "\n";
    }
    return text + fragment("float x = 1.0; x = A" + std::to_string(levels) + ";");
}

// Each statement reads the one before, so the shader's tokens grow with count even though no
// single expression is long.
std::string dependentStatements(int count) {
    std::string body = "float a0 = gl_FragCoord.x;\n";
    for (int i = 1; i <= count; i++) {
        body += "float a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " * 1.01 + 0.5;\n";
    }
    return fragment(body + "float x = a" + std::to_string(count) + ";");
}

// Returns an empty string when the text is accepted; otherwise returns the reason written into a
// 160-byte buffer.
std::string reasonOf(const std::string &text) {
    char reason[160] = "";
    return shaderCheck(text.data(), text.size(), reason, sizeof(reason)) ? "" : reason;
}

struct Refused {
    const char *name;
    std::string text;
    const char *reason;
};

// Each reason is matched as a substring. 5000 "+1.0" make an expression of 10001 tokens, past
// 4096, and 300 nested parentheses pass 256. The token-pasting macro is refused even though the
// shader never uses it.
TEST(ShaderCheckTest, RefusesWhatTheCompilerCannotTake) {
    const Refused cases[] = {
        {"550 KB expression chain", fragment("float x = 1.0" + repeat(" + 1.0", 110000) + ";"),
         "it is larger than 262144 bytes"},
        {"long expression chain", fragment("float x = 1.0" + repeat("+1.0", 5000) + ";"),
         "an expression longer than 4096 tokens"},
        {"doubling defines", doublingDefines(30), "expands to more than 16384 tokens"},
        {"doubling defines that go on after comments over lines", replaceAll(doublingDefines(30), " + ", " /*\n*/ + "),
         "expands to more than 16384 tokens"},
        {"doubling defines after comments over lines", replaceAll(doublingDefines(30), "\n#define", " /*\n*/ #define"),
         "expands to more than 16384 tokens"},
        {"doubling function-like macro",
         "#define D(a) a a\n" + fragment("float x = " + repeat("D(", 30) + "1.0" + repeat(")", 30) + ";"),
         "expands to more than 16384 tokens"},
        {"object-like macro that calls a function-like one",
         "#define D(a) (a + a)\n#define G D\n" + fragment("float x = " + repeat("G(", 30) + "1.0" + repeat(")", 30) + ";"),
         "expands to more than 16384 tokens"},
        {"dependent statements", dependentStatements(2000), "expands to more than 16384 tokens"},
        {"deep parentheses", fragment("float x = " + repeat("(", 300) + "1.0" + repeat(")", 300) + ";"),
         "more than 256 deep (macros included)"},
        {"parentheses opened by a macro",
         "#define OPEN (\n#define CLOSE )\n" + fragment("float x = " + repeat("OPEN ", 300) + "1.0" + repeat(" CLOSE", 300) + ";"),
         "more than 256 deep (macros included)"},
        {"deep blocks", fragment("float x = 1.0;" + repeat("{", 300) + repeat("}", 300)), "more than 256 deep"},
        {"expression grown by a macro", "#define LONG " + repeat("1.0+", 300) + "1.0\n" +
                                            fragment("float x = " + repeat("LONG+", 20) + "1.0;"),
         "an expression longer than 4096 tokens"},
        {"deeply nested macro calls", "#define F(a) a\n" + fragment("float x = " + repeat("F(", 300) + "1.0" + repeat(")", 300) + ";"),
         "nested more than 256 deep"},
        {"token pasting", "#define CAT(a, b) a ## b\n" + fragment("float x = 1.0;"), "paste tokens (##)"},
    };
    for (const Refused &refused : cases) {
        SCOPED_TRACE(refused.name);
        // The reason is computed again in the failure message, so a mismatch shows what was
        // actually reported.
        EXPECT_NE(reasonOf(refused.text).find(refused.reason), std::string::npos) << reasonOf(refused.text);
    }
}

TEST(ShaderCheckTest, TakesMacrosCommentsAndBranchesOfRealShaders) {
    const char *const texts[] = {
        "#version 120\n#define PI 3.14159265\n#define ROT(a) mat2(cos(a), -sin(a), sin(a), cos(a))\n"
        "uniform float time;\nvoid main() { vec2 p = ROT(time * PI) * gl_FragCoord.xy;\n"
        "  gl_FragColor = vec4(p, 0.0, 1.0); }\n",
        // A macro naming itself is not expanded again; ## in a comment pastes nothing.
        "#define x x\n// a ## b\n/* #define A ## */\nvoid main() { float x = 1.0; gl_FragColor = vec4(x); }\n",
        "#ifdef GL_ES\nprecision mediump float;\n#else\n#define lowp\n#endif\n#if __VERSION__ >= 130 && \\\n"
        "  defined(GL_ES)\n#define TEX texture\n#else\n#define TEX texture2D\n#endif\nuniform sampler2D t;\n"
        "void main() { gl_FragColor = TEX(t, gl_TexCoord[0].xy); }\n",
        "#define F(a, ...) a\n#define EMPTY()\nvoid main() { float x = F(1.0, 2.0) EMPTY(); gl_FragColor = vec4(x); }\n",
    };
    for (const char *text : texts) {
        EXPECT_EQ(reasonOf(text), "") << text;
    }
    // These are the passing sides of the refused cases: 1501 terms make 3001 tokens, under 4096,
    // and 200 parentheses stay under 256.
    EXPECT_EQ(reasonOf(fragment("float x = 1.0" + repeat("+1.0", 1500) + ";")), "");
    EXPECT_EQ(reasonOf(doublingDefines(8)), "");
    EXPECT_EQ(reasonOf(fragment("float x = " + repeat("(", 200) + "1.0" + repeat(")", 200) + ";")), "");
    EXPECT_EQ(reasonOf(dependentStatements(500)), "");
    // A long table of constants is many short expressions.
    EXPECT_EQ(reasonOf(fragment("float t[2000] = float[](" + repeat("1.0, ", 1999) + "1.0); float x = t[5];")), "");
}

// Recurses into entries reported as directories and skips names beginning with '.', which includes
// "." and "..". A missing folder gives an empty list.
std::vector<std::string> shaderFiles(const std::string &folder) {
    std::vector<std::string> paths;
    DIR *directory = opendir(folder.c_str());
    if (directory == NULL) {
        return paths;
    }
    while (struct dirent *entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name[0] == '.') {
            continue;
        }
        size_t dot = name.rfind('.');
        std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        if (extension == ".fs" || extension == ".vs" || extension == ".gs") {
            paths.push_back(folder + "/" + name);
        } else if (entry->d_type == DT_DIR) {
            std::vector<std::string> inner = shaderFiles(folder + "/" + name);
            paths.insert(paths.end(), inner.begin(), inner.end());
        }
    }
    closedir(directory);
    return paths;
}

// Each folder must give at least one shader, and at least 19 must be found in all, so an empty or
// moved folder fails the test instead of passing it.
TEST(ShaderCheckTest, EveryBundledExampleAndTestDataShaderPasses) {
    const std::string source = VELMORA_SOURCE_DIR;
    const std::string folders[] = {source + "/data/shaders", source + "/starter/data/shaders", source + "/docs/examples",
                                   testDataPath("glsl")};
    size_t count = 0;
    for (const std::string &folder : folders) {
        std::vector<std::string> paths = shaderFiles(folder);
        EXPECT_FALSE(paths.empty()) << folder;
        for (const std::string &path : paths) {
            EXPECT_EQ(reasonOf(readWholeFile(path)), "") << path;
        }
        count += paths.size();
    }
    EXPECT_GE(count, 19u);
}

}  // namespace
