/*
 * Wraps every test in this program in one TempHome global test environment.
 */
#include "../temp_home.h"

// Registered during static initialisation so it is in place before the tests run; gtest takes
// ownership of the environment.
static ::testing::Environment* const temp_home =
    ::testing::AddGlobalTestEnvironment(new TempHome);
