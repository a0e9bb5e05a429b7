#pragma once

// The utilities commands on the door's usage log, GTVDUSE.LOG.

// Asks for a comment of up to 60 characters and appends it to the log as
// "*NOTE* " + comment, then a line holding one blank.
void LogComment();
// Erases the log; the door starts a new one with its header.
void EraseLog();
