#pragma once

// Trapexit: the door's one exit handler, run by the kit's end processing
// with the exit code. Hands a converted EXITINFO.BBS back, logs abnormal
// ends per node and shows the termination notice.
void Trapexit(int code);

// Installs the fatal-fault handlers (signals, escaping exceptions) that
// take Trapexit's fault branch.
void InstallFaultHandlers();
