// What the garden's effects ask of the world, the game variables, the audio
// manager and the window manager's script, each asked for afresh so that an
// effect deleted late (after the screens, or at exit) finds them gone and
// does nothing instead of touching a deleted object.
#pragma once

#include <memory>

#include "engine/core/tstring.h"

class TSprite;
class cSpriteHolder;

// The world's layer of the name. Null when there is no world, and also for
// a name the world does not know: the effect's sprite then joins nothing
// (logged once per name) and the effect runs on unseen.
std::shared_ptr<cSpriteHolder> FindEffectHolder(const TString& holderName);
// Adds the sprite to the named layer (see FindEffectHolder).
void AddToEffectHolder(const TString& holderName, const std::shared_ptr<TSprite>& sprite);
// Takes the sprite out of the named layer; nothing without a world.
void RemoveFromEffectHolder(const TString& holderName, const std::shared_ptr<TSprite>& sprite);

// Plays the sound through the audio manager; nothing for the empty name or
// without a manager.
void PlayEffectSound(const TString& name);

// "Add" (SupplyItem), "Remove" (RemoveItem) or "SetCount" (SetItemCount) of
// the amount on the counter; any other operation, the empty counter name or
// no store change nothing.
void ApplyCounterOperation(const TString& counter, const TString& operation, int amount);

// Runs the text on the window manager's script; nothing for the empty text
// or without a window manager (logged).
void RunEffectScript(const TString& text);

// The texture resource of an image file name: the part before its first
// "." ("fx/yellow_dot.png" gives "fx/yellow_dot"), the whole name without.
TString TextureNameOfImage(const TString& imageFile);

// Forgets which holder names were reported (tests).
void ResetEffectHolderWarnings();
