#pragma once

// The record screen: the deposits one at a time, under a status line and
// the command bar (Search, Find, Edit, Add, Delete, View, Index, Clean,
// Quit). Runs until Quit; refuses an empty table.
void RecordScreen();

// Row 1: record number, count, the table's file and last update, and
// "DELETED" for a flagged record.
void StatusLine();

// The message every command that needs a record gives an empty table.
void TellDatabaseEmpty();

// Clean: after a Yes, the flagged deposits are removed for good.
void PackDeposits();
