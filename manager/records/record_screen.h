#pragma once

// The record screen: the deposits one at a time, under a status line and
// the command bar (Search, Find, Edit, Add, Delete, View, Index, Clean,
// Quit). Runs until Quit; refuses an empty table.
void RecordScreen();

// Clean: after a Yes, the flagged deposits are removed for good.
void PackDeposits();
