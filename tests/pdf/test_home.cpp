/*
 * Registers TempHomeAndDisplay as a gtest global environment, set up before any test.
 */
#include "../keys/editor_fixture.h"

static ::testing::Environment* const temp_home =
    ::testing::AddGlobalTestEnvironment(new TempHomeAndDisplay);
