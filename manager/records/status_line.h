#pragma once

// The record screen's row 1 and the word every record command shares.

// Row 1: record number, count, the table's file and last update, and
// "DELETED" for a flagged record.
void StatusLine();
// Row 1 blank in the status line's colours.
void ClearStatusLine();

// The message every command that needs a record gives an empty table.
void TellDatabaseEmpty();
