#include "manager/install_check.h"

#include <gtest/gtest.h>

#include <string>

// A gtv among the system's programs keeps no bank beside itself.
TEST(InstallCheck, SystemDirectoriesOfProgramsAreNoBank) {
  struct Case {
    std::string directory;
    bool system;
  };
  const Case cases[] = {
      {"/usr/bin/", true},       {"/usr/bin", true},       {"/bin/", true},
      {"/usr/local/bin/", true}, {"/usr/sbin//", true},    {"/usr/games/", true},
      {"/opt/gtv/bin/", false},  {"/usr/bin/gtv/", false}, {"/home/sysop/bin/", false},
      {"/srv/bbs/gtv/", false},  {"/usr/local/", false},   {"/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSystemProgramDirectory(c.directory), c.system) << c.directory;
  }
}
