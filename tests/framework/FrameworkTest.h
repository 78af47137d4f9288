// The fixture of framework tests: fatal stops throw FatalStop, the log
// starts empty, and the support settings are restored afterwards.
#ifndef VELKARN_TESTS_FRAMEWORK_FRAMEWORKTEST_H
#define VELKARN_TESTS_FRAMEWORK_FRAMEWORKTEST_H

#include "TestEnvironment.h"
#include "framework/Log.h"
#include "framework/files/ResourceArchive.h"

#include <gtest/gtest.h>

// Tests derive from this class to get a known, empty starting state.
class FrameworkTest : public ::testing::Test {
protected:
    // The resource settings are captured before the test body runs, so anything the test changes
    // through resourceSettings() can be put back.
    void SetUp() override {
        saved_ = resourceSettings();
        setFatalErrorHook(throwFatalStop);
        testing_support::clearLog();
    }
    // Clears the hook and verbose logging so a later suite does not inherit the throwing
    // behaviour, then restores the saved settings by assignment.
    void TearDown() override {
        setFatalErrorHook(nullptr);
        setVerboseLogging(false);
        resourceSettings() = saved_;
    }

private:
    // A copy, not a reference, so the test's edits to the live settings leave it untouched.
    ResourceSettings saved_;
};

// Expects a fatal stop with exactly this message.
#define EXPECT_FATAL(statement, text)                                   \
    do {                                                                \
        try {                                                           \
            statement;                                                  \
            ADD_FAILURE() << "no fatal stop: " #statement;              \
        } catch (const FatalStop& stop) {                               \
            EXPECT_EQ(std::string(stop.what()), std::string(text));     \
        }                                                               \
    } while (false)

// Expects a StringException with exactly this message.
#define EXPECT_STRING_EXCEPTION(statement, text)                        \
    do {                                                                \
        try {                                                           \
            statement;                                                  \
            ADD_FAILURE() << "nothing thrown: " #statement;             \
        } catch (const StringException& error) {                        \
            EXPECT_EQ(std::string(error.what()), std::string(text));    \
        }                                                               \
    } while (false)

#endif
