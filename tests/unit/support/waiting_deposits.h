#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/deposit_file.h"

// The names of the deposits waiting in directory/UPW.DAT, in file order;
// none when there is no file.
inline std::vector<std::string> WaitingDepositNames(const std::string& dir) {
  std::vector<std::string> names;
  DepositFile upw;
  if (upw.Open(dir + "UPW.DAT") != 0) return names;
  std::vector<DepositFields> deposits;
  EXPECT_EQ(upw.ReadAll(deposits), 0);
  for (const DepositFields& d : deposits) names.push_back(d.name);
  return names;
}
