// How the program meets the signals that would otherwise end it without a
// save.
#pragma once

namespace sys {

// A write past the file-size limit then fails (EFBIG) and is reported like
// any failed write, instead of ending the program at its first save. A
// disposition the starting program set (ignored or handled) stays.
void IgnoreFileSizeSignal();

// A hang-up (the terminal the program was started from closed) asks for the
// same orderly quit as a termination signal: it is passed to whatever
// handles SIGTERM when it comes. With nothing handling SIGTERM then, it ends
// the program as before. A hang-up the starting program ignores (nohup)
// stays ignored.
void TreatHangUpAsTermination();

}  // namespace sys
