/*
 * Binds a table of small C functions into a fresh Duktape context for each test and calls them
 * through scriptValue. The taking functions write what they received into the shared string seen,
 * and given() sets seen to "not called" first, so a call that never reaches C shows. The giving
 * functions return fixed values, so the script side shows how each C return type or result
 * override is converted. The table rows are also read directly, and the tests index them by their
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/scriptValue.h"
#include "system/javascript/binding.h"
#include "system/javascript/javascript.h"

// The binder on rows of its own: what each converter passes, how counts and fallbacks behave,
// how results reach the script, and what a row tells the reference.

namespace {

std::string seen;

// std::to_string prints NaN in a platform-dependent form, so it is spelt out; infinity still
// prints as inf.
std::string text(double value) { return std::isnan(value) ? "NaN" : std::to_string(value); }

// Each parameter is a different C type, so each converter's range handling shows in the output.
void takeConverted(int i, unsigned int u, double n, float f, short s, signed char b, unsigned short us,
                   unsigned char ub) {
    seen = std::to_string(i) + " " + std::to_string(u) + " " + text(n) + " " + text(f) + " " + std::to_string(s) +
        " " + std::to_string(b) + " " + std::to_string(us) + " " + std::to_string(ub);
}

void takeOptional(const char *text, const char *title, int count) {
    seen = std::string(text) + "|" + title + "|" + std::to_string(count);
}

void takeDefaulted(int rows) { seen = std::to_string(rows); }

void takeNothing() { seen = "called"; }

// The largest unsigned int, which must reach the script whole rather than as -1.
unsigned int giveUnsigned() { return 4294967295u; }
// A nonzero value other than 1, expected to reach the script as true.
unsigned char giveBoolean() { return 2; }
float giveFloat() { return 0.5f; }
const char *giveText() { return "text"; }
// Bound twice: as a uint it becomes 4294967295, and discarded it gives undefined.
int giveMinusOne() { return -1; }

const JsFunction rows[] = {
    JS_FN(takeConverted, "All the number converters.", Int("i"), Uint("u"), Number("n"), Float("f"), Short("s"),
          Byte("b"), Ushort("us"), Ubyte("ub")),
    JS_FN(takeOptional, "Optional arguments.", String("text"), Optional<String>("title", "none"),
          Optional<Int>("count", 7)),
    JS_FN(takeDefaulted, "A defaulted argument.", OrDefault<Int>("rows", 8)),
    JS_FN(takeNothing, "An argument that is counted only.", Unused()),
    JS_FN(giveUnsigned, "uint"),
    JS_FN(giveBoolean, "boolean"),
    JS_FN(giveFloat, "number"),
    JS_FN(giveText, "string"),
    JS_FN_AS("giveMinusOneAsUint", giveMinusOne, AsUint(), "uint of an int"),
    JS_FN_AS("giveNothing", giveMinusOne, Discard(), "nothing"),
};

class BindingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(jsInit(), 0);
        duk_context *ctx = jsGetContext();
        // The functions are registered on the global object, which is then popped to keep the
        // stack balanced.
        duk_push_global_object(ctx);
        jsRegisterFunctions(ctx, JS_TABLE(rows, "Test"));
        duk_pop(ctx);
        seen.clear();
    }
    void TearDown() override { jsDeinit(); }
    // What the C function was given by the script call.
    std::string given(const std::string &call) {
        seen = "not called";
        std::string value = scriptValue(call);
        EXPECT_EQ(value, "undefined") << call;
        return seen;
    }
};

TEST_F(BindingTest, ConvertersPassTheirCoercedValues) {
    // In the first case 40000 as a short wraps to 40000 - 65536 = -25536, 200 as a signed char to
    // -56, 70000 as an unsigned short to 4464 and 300 as an unsigned char to 44. In the second
    // case -1 and 4294967296 as uint give 0 and 4294967295, while -1 as unsigned short or char
    // gives 0.
    struct Case {
        const char *call;
        const char *expected;
    } cases[] = {
        {"takeConverted('3.9', -1, '0.5', 0.1, 40000, 200, 70000, 300)", "3 0 0.500000 0.100000 -25536 -56 4464 44"},
        {"takeConverted(-3.9, 4294967296, undefined, 1e40, -1, -1, -1, -1)", "-3 4294967295 NaN inf -1 -1 0 0"},
        // A fixed count: the missing ones read as undefined, the extra one is dropped.
        {"takeConverted(1)", "1 0 NaN NaN 0 0 0 0"},
        {"takeConverted(1, 2, 3, 4, 5, 6, 7, 8, 9)", "1 2 3.000000 4.000000 5 6 7 8"},
        // Left out gives the fallback; given as undefined, the usual coercion.
        {"takeOptional('a')", "a|none|7"},
        {"takeOptional('a', undefined, undefined)", "a|undefined|0"},
        {"takeOptional('a', 'b', '3', 'extra')", "a|b|3"},
        {"takeOptional()", "undefined|none|7"},
        {"takeDefaulted()", "8"},
        {"takeDefaulted(undefined)", "8"},
        {"takeDefaulted(null)", "0"},
        {"takeDefaulted('3')", "3"},
        {"takeNothing('ignored')", "called"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(given(c.call), c.expected) << c.call;
    }
}

TEST_F(BindingTest, ResultsGoByTheirCType) {
    EXPECT_EQ(scriptValue("[giveUnsigned(), giveBoolean(), giveFloat(), giveText(), giveMinusOneAsUint(),"
                          " typeof giveNothing()].join()"),
              "4294967295,true,0.5,text,4294967295,undefined");
    EXPECT_EQ(scriptValue("typeof giveBoolean()"), "boolean");
}

TEST_F(BindingTest, RowsDescribeTheirArguments) {
    // A fixed list reports its count as length; a row with optional arguments is variadic and
    // reports 0; the defaulted argument and the unused one each count 1.
    EXPECT_EQ(scriptValue("[takeConverted.length, takeOptional.length, takeDefaulted.length, takeNothing.length]"
                          ".join()"),
              "8,0,1,1");
    const JsCoercion converted[] = {JS_COERCE_INT,   JS_COERCE_UINT, JS_COERCE_NUMBER, JS_COERCE_FLOAT,
                                    JS_COERCE_SHORT, JS_COERCE_BYTE, JS_COERCE_USHORT, JS_COERCE_UBYTE};
    ASSERT_EQ(rows[0].argumentCount, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(rows[0].arguments[i].coercion, converted[i]) << i;
        EXPECT_EQ(rows[0].arguments[i].flags, 0) << i;
    }
    EXPECT_STREQ(rows[0].arguments[7].name, "ub");
    EXPECT_EQ(rows[0].arity, 8);

    // Optional arguments make the row take any count of arguments.
    EXPECT_EQ(rows[1].arity, DUK_VARARGS);
    ASSERT_EQ(rows[1].argumentCount, 3);
    EXPECT_EQ(rows[1].arguments[0].flags, 0);
    EXPECT_EQ(rows[1].arguments[1].flags, JS_ARGUMENT_OPTIONAL);
    EXPECT_EQ(rows[1].arguments[2].coercion, JS_COERCE_INT);
    EXPECT_EQ(rows[2].arity, 1);
    EXPECT_EQ(rows[2].arguments[0].flags, JS_ARGUMENT_DEFAULTED);
    // Counted, not documented.
    EXPECT_EQ(rows[3].arity, 1);
    EXPECT_EQ(rows[3].argumentCount, 0);

    // One expected result kind per row, in table order; rows returning void give nothing.
    const JsValue results[] = {JS_VALUE_NOTHING, JS_VALUE_NOTHING, JS_VALUE_NOTHING, JS_VALUE_NOTHING,
                               JS_VALUE_UINT,    JS_VALUE_BOOLEAN, JS_VALUE_NUMBER,  JS_VALUE_STRING,
                               JS_VALUE_UINT,    JS_VALUE_NOTHING};
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        EXPECT_EQ(rows[i].result.value, results[i]) << rows[i].name;
    }
    EXPECT_STREQ(rows[8].name, "giveMinusOneAsUint");
}

}  // namespace
