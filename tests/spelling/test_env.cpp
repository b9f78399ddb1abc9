/*
 * Registers a global test environment, which gtest sets up before any test here runs.
 */
#include "spell_fixture.h"

static ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new TempHomeAndDisplay);
