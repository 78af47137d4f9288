#include "TestEnvironment.h"
#include "audio/FloatVectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string trouble(int line, const char* text) {
    return "Primitives trouble in file FloatVectorsTest.cpp, line " + std::to_string(line) + ": " + text;
}

}  // namespace

// A helper writes what its entry writes and logs nothing on success; a
// failed status is logged as from the line that called the helper (not the
// helper's header), and the helper answers false.
TEST(FloatVectors, FailuresAreLoggedAtTheCallersLine) {
    testing_support::clearLog();
    float values[] = {1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_TRUE(reverseFloats(values, 4));
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{4.0f, 3.0f, 2.0f, 1.0f}));
    EXPECT_TRUE(testing_support::logTexts().empty());

    const int nullLine = __LINE__ + 1;
    EXPECT_FALSE(copyFloats(nullptr, values, 4));
    const int emptyLine = __LINE__ + 1;
    EXPECT_FALSE(zeroFloats(values, 0));
    const int checkedLine = __LINE__ + 1;
    EXPECT_FALSE(checkPrimitive(zaviMulC_32f_I(2.0f, nullptr, 4)));
    EXPECT_EQ(testing_support::logTexts(), (std::vector<std::string>{
                                               trouble(nullLine, "Null pointer error"),
                                               trouble(emptyLine, "Wrong value of data size"),
                                               trouble(checkedLine, "Null pointer error"),
                                           }));
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{4.0f, 3.0f, 2.0f, 1.0f}));
}
