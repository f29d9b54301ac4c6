// What the player must hear about their saved data, and whether this run may
// write it.
//
// The files that hold a player's progress (the preferences, the high scores)
// and the start-up that chooses their folder report here what went wrong in a
// way that touches the player's progress: a saved file that could not be
// read, one kept aside as damaged, a save that failed, a data folder that
// could not be used, another copy of the game playing from the same folder.
// The log keeps the detail; the game takes the notices one by one and shows
// each to the player once. A notice of one kind about one subject is kept
// once per run, however often the fault repeats (a full disk fails every
// save).
//
// While player data is read-only (another copy plays from the same data
// folder, or the folder cannot be written), the files are read but never
// written: writing them would put one copy's stale view over the other's
// play.
//
// Any thread may report; the game takes the notices on its main thread.
#pragma once

#include "engine/core/tstring.h"

enum class TPlayerDataProblem {
  kNotLoaded,       // a saved file is there but could not be read; it is left as it is
  kKeptAside,       // a saved file was damaged and was kept under another name
  kNotSaved,        // a save failed; what was saved before is kept
  kFolderNotMade,   // the data folder could not be made: player data went to the subject folder
  kFolderReadOnly,  // the data folder (the subject) cannot be written: this run does not save
  kOtherCopy,       // another copy plays from the same data folder: this one does not save
};

struct TPlayerDataNotice {
  TPlayerDataProblem problem = TPlayerDataProblem::kNotLoaded;
  // The file or folder concerned, as the player may look for it.
  TString subject;
};

// Queues a notice unless one of the same kind about the same subject was
// queued in this run already. The caller logs the detail.
void ReportPlayerDataProblem(TPlayerDataProblem problem, const TString& subject);
// The oldest notice not yet taken; false when none waits.
bool TakePlayerDataNotice(TPlayerDataNotice* out);
bool HasPlayerDataNotice();
// Forgets every notice, taken or not (a new run in the same process).
void ResetPlayerDataNotices();

// Player data is read-only for the rest of the run, for the reason given
// (the files' refusals log it); an empty reason turns writing back on (a new
// run in the same process).
void SetPlayerDataReadOnly(const TString& reason);
bool IsPlayerDataReadOnly();
TString PlayerDataReadOnlyReason();
