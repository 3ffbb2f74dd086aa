#pragma once

// Tests that show web pages (Qt WebEngine) register with this macro and carry the line
// "// velko-test: xvfb" so that they run under xvfb-run. Their program sets the engine
// up for a test process before the application object exists (TestMain.cpp).
#include "support/TestMain.h"

#define VELKO_WEBENGINE_TEST_MAIN(TestObject) VELKO_TEST_REGISTER(TestObject, VelkoTest::Application::WebEngine)
