#include "../temp_home.h"

// Loading the configuration may touch the home folder: keep it temporary.
::testing::Environment* const help_home = ::testing::AddGlobalTestEnvironment(new TempHome);
