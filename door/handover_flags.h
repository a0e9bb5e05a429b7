#pragma once

// Which layout EXITINFO.BBS had at start-up, for this one run.
struct HandoverFlags {
  bool ra200 = false;
  bool ra110 = false;
  bool qbbs275 = false;
  bool qbbs276 = false;
  bool qbbs280 = false;
  bool sbbs117 = false;
  bool converted = false;  // ExitInfoConverted: the hand-back is due
};
HandoverFlags& Handover();
