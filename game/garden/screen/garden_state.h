// How a garden is entered and left, in the game variables.
//
// Entering decides, from the garden ("curr_garden" g), the quest
// ("curr_quest" q) and that quest's state S ("g<g>_q<q>_state"), whether
// the garden starts fresh with its initial resources, restarts at the
// checkpoint of the current quest ("g<g>_q<q>_"), or resumes from the
// snapshot of its last day ("g<g>_last_"); in the first garden it also
// puts the tutorial quests back on their track. Once the first garden's
// tutorial is over, every entry (of any garden) finds its steps done.
// Leaving resets the tutorial and hint variables of a step the player did
// not finish, and outside a day stores the day's snapshot.
//
// The initial resources of garden g are "config/world<g>/initial_resources.lua":
// a script leaving the table "initial_resources" of variable names and
// numbers, run in a fresh script state of its own after the start every
// garden shares, "config/common/initial_resources.lua" (where there is one),
// which makes the table and gives the garden's file StartWith(entries) to
// set its own entries over it.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/tstring.h"

class cContextManager;

// The first garden's tutorial: its steps (game variables of the hints) and
// the value each holds once done, in order, from "config/tutorial.lua" (the
// list "tutorial_done" of {name, value} pairs, run in a script state of its
// own). The one list of them: the tutorial's skip (scripts/hint.lua) reads
// it too. A missing file or list gives no steps, and an entry that is not a
// name and a whole number is left out; each is logged with the file.
struct cTutorialStep {
  TString name;
  int done = 0;
};
TString TutorialFile();
std::vector<cTutorialStep> ReadTutorialSteps();
// Whether the first garden's tutorial is over: its closing hint was shown,
// its last quest (the fourth) handed in, it was skipped, or the first garden
// is finished.
bool TutorialOver(cContextManager& vars);
// Every step of the tutorial at its done value.
void FinishTutorial(cContextManager& vars);
// The hints about something that happened during a day (a sting, a thirsty
// flower, a pest at a flower, a ripe tool): a step left showing (1) is due
// again from the start, at dusk and at a garden's entry and leaving during
// a day. Its card, shown or waiting, has no place over the shop.
void ResetDayHints(cContextManager& vars);

// What the entry decided, carried to the first shop phase and the first
// update of the garden screen.
struct cGardenEntry {
  // The live variables came from a snapshot: the plants get their water
  // times back when they are planted again.
  bool restored = false;
  // The initial resources were applied: the first shop phase shows the
  // welcome dialog.
  bool initialResources = false;
  // A tutorial quest was restarted: the first shop phase opens the quest board.
  bool tutorialQuestRestart = false;
  // Resumed from the last day's snapshot: the first update accepts the quest again.
  bool restoredFromDay = false;
};

// The entry rules; the caller switches the store's notifications off
// around it.
cGardenEntry EnterGardenState(cContextManager& vars);

// Applies the initial resources of the garden: each entry of the table is
// set, its value truncated toward zero; keys containing "hint" only with
// hintKeys. A missing file or table applies nothing; a value that is not a
// number applies 0 (logged). A common file that is there but cannot be run
// applies nothing either (logged).
void ApplyInitialResources(cContextManager& vars, int garden, bool hintKeys);
TString InitialResourcesFile(int garden);
TString CommonResourcesFile();

// The day's snapshot: when the state of the quest numbered by
// "quest_line_2" in the current garden is 2, the live variables are copied
// to "g<g>_last_" and written with the independent ones to the
// preferences, in one write of the file. With quiet, notifications are off
// while it copies. True when the snapshot was stored.
bool StoreDaySnapshot(cContextManager& vars, bool quiet);

// The exit rules. phase: the garden's phase (1 while a day runs); dump
// stores the seedbeds and the fountain, run before the snapshot when the
// garden is left outside a day.
void LeaveGardenState(cContextManager& vars, int phase, const std::function<void()>& dump);
