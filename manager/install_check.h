#pragma once
#include <optional>
#include <string>

// Whether the manager may run from where it is installed. The sysop types
// the access password into gtv, so a gtv that a member of the BBS's group
// could have replaced must not start: its executable and every directory
// above it must belong to root or to the user running gtv, the executable
// be writable by its owner alone, and each directory too, or have the
// sticky bit (where only a file's owner may rename or remove it).
// And a gtv installed among the system's programs (/usr/bin ...) keeps no
// bank there: it needs GTV_HOME.

// Why the install is unsafe and how to mend it, in one text of several
// lines; nothing when it is sound. `executable` is the program's own file
// (/proc/self/exe resolved); `started_as` the path it was started by (a
// link, say), whose directories must be as safe; "" when unknown.
std::optional<std::string> UnsafeInstall(const std::string& executable,
                                         const std::string& started_as);

// The path the program was started by: argv[0] when it names a directory,
// else the first match in PATH, as the shell found it; made absolute. ""
// when not found.
std::string StartedAs(const char* argv0);

// True when `directory` (with or without its trailing "/") is one of the
// system's directories of programs.
bool IsSystemProgramDirectory(const std::string& directory);

// The running program's own file, links resolved; "" when unknown.
std::string OwnExecutable();
