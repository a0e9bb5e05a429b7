// Start and end of the kit: its state, the signals it turns into exit
// codes, and its part of the exit chain.
#include <signal.h>
#include <time.h>

#include "platform/doorkit/internal/kit_internal.h"

namespace doorkit {

namespace internal {

KitState& State() {
  static KitState state;
  return state;
}

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace internal

using internal::State;

namespace {

volatile sig_atomic_t g_pending_end = -1;

void OnHangUp(int) { RequestEnd(kCarrierLost); }
void OnBreak(int) { RequestEnd(kCtrlBreak); }

void InstallSignals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait is interrupted and sees the request
  sa.sa_handler = OnHangUp;
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = OnBreak;
  sigaction(SIGINT, &sa, nullptr);
  // A caller who is gone shows as EPIPE on the next write.
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
}

// The kit's own exit work, first in the chain: it releases the port when
// asked to and leaves the local colour at light grey on black, with its
// screen and log still usable for the door's handler.
void KitExitWork(int code) {
  auto& s = State();
  s.exiting = true;
  internal::Debug("Exit code " + std::to_string(code));
  if (s.release_port) internal::CloseTransport();
  LocalColour(kLightGrey, kBlack);
}

// Last of all: the terminal and the line go back to how the BBS left them.
void RestoreAtEnd(int) {
  if (State().status_bar) StatusBar(false);
  internal::LocalWriteRaw("\x1b[0m");
  internal::CloseTransport();
  internal::RestoreTerminalState();
}

}  // namespace

void RequestEnd(int code) {
  if (g_pending_end < 0) g_pending_end = code;
}

namespace internal {
void CheckPendingEnd() {
  if (State().exiting) return;
  int code = g_pending_end;
  if (code >= 0) EndProgram(code);
}
}  // namespace internal

void InitJPDoor() { InitJPDoor(0, nullptr); }

void InitJPDoor(int argc, char** argv) {
  auto& s = State();
  s = internal::KitState{};
  s.caller.local = true;
  internal::ChooseTransportFromSwitches(argc, argv);
  internal::OpenLocalScreen();
  InstallSignals();
  SetKitExitWork(KitExitWork);
  AddFinalExitStep(RestoreAtEnd);
}

void SetNode(const std::string& node) { State().node = node; }
const std::string& Node() { return State().node; }
void SetProgramId(const std::string& id) { State().program_id = id; }
void SetDoorDirectory(const std::string& dir) { State().door_directory = dir; }
const std::string& DoorDirectory() { return State().door_directory; }
void SetReleasePortOnExit(bool release) { State().release_port = release; }
void SetRa200(bool on) { State().ra200 = on; }
bool Ra200() { return State().ra200; }
const CallerInfo& Caller() { return State().caller; }

void SetHotKey(int slot, char key, HotKeyHandler handler) {
  if (slot < 1 || slot > 20) return;
  State().hot_keys[slot] = {key, handler};
}
void HotKeysOn(bool on) { State().hot_keys_on = on; }

}  // namespace doorkit
