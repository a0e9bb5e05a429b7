#pragma once
#include <string>

// The directory that holds the running program's file, ending in "/". The
// environment variable GTV_HOME names another one (packaged installs, demos).
std::string ProgramDirectory();
