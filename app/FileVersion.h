#pragma once
// The program's file version as the about box shows it: major.minor.release (the build number is
// not shown), from the version the build stamps into the program.
#include <string>

std::string ProgramFileVersion();
