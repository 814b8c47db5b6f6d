#pragma once
// A unique folder for one test's files, removed with everything in it afterwards: the one
// fixture of platform/os/TestTempDir.h under the name the engine tests know it by.
#include "platform/os/TestTempDir.h"

using TTempFolder = TTestTempDir;
