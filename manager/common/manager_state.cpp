#include "manager/common/manager_state.h"

ManagerState& Manager() {
  static ManagerState state;
  return state;
}

std::string ManagerFile(const std::string& name) { return Manager().directory + name; }

// The sealed vault's password is set with the vault.
bool AccessPasswordSet() {
  return Manager().sealed || Manager().config.check_value != kPasswordNotSet;
}
