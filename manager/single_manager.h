#pragma once
#include <string>

// Two managers on one directory would each append to the table after the
// record count they read at start and overwrite each other's deposits, so
// the program directory is locked for the whole run (the menus' or a
// scripted command's) and a second manager is turned away. True when this
// is the only manager on `directory`; without a lock to take it goes on.
bool FirstManagerHere(const std::string& directory);
