/*
 * Registers WidgetHome as a global gtest environment for every widget test.
 */
#include "widget_fixture.h"

static ::testing::Environment* const temp_home =
    ::testing::AddGlobalTestEnvironment(new WidgetHome);
