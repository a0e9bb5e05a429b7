/*
 * Keeps the manager's one shared state, built at the first call, and answers simple questions from
 * it.
 */
#include "manager/common/manager_state.h"

ManagerState& Manager() {
  static ManagerState state;
  return state;
}

std::string ManagerFile(const std::string& name) { return Manager().directory + name; }

bool AccessPasswordSet() { return Manager().config.check_value != kPasswordNotSet; }
