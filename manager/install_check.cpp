#include "manager/install_check.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// "the group", "others" or "the group and others" for the write bits.
std::string Writers(mode_t mode) {
  bool group = (mode & S_IWGRP) != 0, others = (mode & S_IWOTH) != 0;
  if (group && others) return "the group and others";
  return group ? "the group" : "others";
}

// Root and the user running gtv may own it and the directories above it:
// anyone else who owns one could replace gtv, the sticky bit
// notwithstanding (it does not bind a directory's owner).
bool TrustedOwner(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

std::string OwnedBy(const std::string& path, const struct stat& st) {
  const passwd* owner = getpwuid(st.st_uid);
  return path + " belongs to " + (owner != nullptr ? std::string(owner->pw_name) : "user") +
         " (uid " + std::to_string(st.st_uid) +
         "), not to root or to you: that user could put a key logger in gtv's place.\n"
         "Mend it: install gtv where root (or you) owns the file and every directory\n"
         "above it, and set GTV_HOME to the bank's directory.";
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string OwnExecutable() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return std::string(buffer, static_cast<size_t>(n));
}

namespace {

// A directory on the way to `path` that others may write without the
// sticky bit: they could rename gtv (or a directory on the way to it, or
// the link it was started through) and put their own in its place.
std::optional<std::string> OpenDirectoryAbove(const std::string& path, const std::string& what) {
  struct stat st {};
  for (std::string dir = Parent(path);; dir = Parent(dir)) {
    if (stat(dir.c_str(), &st) != 0) break;
    if (!TrustedOwner(st)) return what + " lies in " + OwnedBy(dir, st);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
      return what + " lies in " + dir + ", which " + Writers(st.st_mode) + " can write (mode " +
             Octal(st.st_mode) +
             ") without the sticky bit:\n"
             "anyone there could rename gtv and put a key logger in its place.\n"
             "Mend it: install gtv in a directory only its owner can write (and set\n"
             "GTV_HOME to the bank's directory), or set the sticky bit: chmod +t '" +
             dir + "'";
    }
    if (dir == "/") break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UnsafeInstall(const std::string& executable,
                                         const std::string& started_as) {
  struct stat st {};
  if (executable.empty() || executable[0] != '/' || stat(executable.c_str(), &st) != 0) {
    return "cannot tell where gtv itself is installed (/proc/self/exe), so it cannot make\n"
           "sure that nobody but its owner could have replaced it.";
  }
  if (!TrustedOwner(st)) return OwnedBy(executable, st);
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return executable + " can be written by " + Writers(st.st_mode) + " (mode " +
           Octal(st.st_mode) +
           "): anyone there could put a key logger in its place and read the access\n"
           "password. Mend it with: chmod go-w '" +
           executable + "'";
  }
  if (auto open = OpenDirectoryAbove(executable, executable)) return open;
  // Started through a link (or a copy of the path) elsewhere: the link's
  // directories count as well.
  if (!started_as.empty() && started_as != executable) {
    return OpenDirectoryAbove(started_as, "gtv, started as " + started_as + ",");
  }
  return std::nullopt;
}

std::string StartedAs(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return "";
  std::string name = argv0;
  auto absolute = [](const std::string& path) {
    if (path[0] == '/') return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
  };
  if (name.find('/') != std::string::npos) return absolute(name);
  // Found through PATH, as the shell found it.
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t from = 0;
  while (from <= dirs.size()) {
    size_t colon = dirs.find(':', from);
    std::string dir =
        dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return absolute(candidate);
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return "";
}

bool IsSystemProgramDirectory(const std::string& directory) {
  std::string dir = directory;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  for (const char* system :
       {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin", "/usr/games",
        "/usr/local/games", "/usr/libexec", "/usr/lib", "/lib"}) {
    if (dir == system) return true;
  }
  return false;
}
