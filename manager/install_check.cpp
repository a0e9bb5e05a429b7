#include "manager/install_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

std::optional<std::string> UnsafeInstall(const std::string& executable) {
  struct stat st {};
  if (executable.empty() || executable[0] != '/' || stat(executable.c_str(), &st) != 0) {
    return "cannot tell where gtv itself is installed (/proc/self/exe), so it cannot make\n"
           "sure that nobody but its owner could have replaced it.";
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return executable + " can be written by " + Writers(st.st_mode) + " (mode " +
           Octal(st.st_mode) +
           "): anyone there could put a key logger in its place and read the access\n"
           "password. Mend it with: chmod go-w '" +
           executable + "'";
  }
  // Every directory above: in one that others may write without the
  // sticky bit, they could rename gtv (or a directory on the way to it)
  // and put their own in its place.
  for (std::string dir = Parent(executable);; dir = Parent(dir)) {
    if (stat(dir.c_str(), &st) != 0) break;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
      return executable + " lies in " + dir + ", which " + Writers(st.st_mode) +
             " can write (mode " + Octal(st.st_mode) +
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
