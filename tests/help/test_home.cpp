#include "../keys/editor_fixture.h"

// A temporary HOME, the display when there is one, and the command table.
::testing::Environment* const help_home = ::testing::AddGlobalTestEnvironment(new TempHomeAndDisplay);
