#pragma once

// The record screen: the deposits one at a time, with the commands of its
// bar (Search, Find, Edit, Add, Delete, View, Index, Clean, Quit). Runs
// until Quit.
void RecordScreen();
