#pragma once

// Files that hold deposits or the access password's check value lose any
// access for others at every start of the manager (menus or scripted).
void KeepSecretFilesPrivate();
