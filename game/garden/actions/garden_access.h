// The garden's ways to the services it shares: the game variables, the
// sounds, the world's sprite layers, the object manager and the cursor.
// One rule for all of them: while a service is not there (a test that
// builds part of the game, a screen torn down) a question answers 0 or
// null and anything else does nothing.
#pragma once

#include <memory>

#include "engine/core/tstring.h"

class cContextManager;
class cCursorManager;
class cGameObject;
class cGameObjectManager;
class cSpriteHolder;

namespace garden {

// The action names of the day's click, of a tutorial hint's click and of
// the shop's click.
inline constexpr const char* kGameClick = "GameClick";
inline constexpr const char* kHintClickMe = "HintClickMe";
inline constexpr const char* kShopClick = "ShopClick";

// The game variables.
cContextManager* Vars();
int Count(const TString& name);
void SetCount(const TString& name, int value);
void Supply(const TString& name, int amount);
void Remove(const TString& name, int amount);

// Plays a sound of the game's sound table.
void PlaySound(const TString& name);

// The world's sprite holder of the name.
std::shared_ptr<cSpriteHolder> Layer(const TString& name);

cGameObjectManager* Objects();

cCursorManager* Cursor();
// The action cursor of the name (empty: none).
void SetActionCursor(const TString& name);
// The object shows no hand (cGameObject::ShowHand) and the cursor no
// action picture: a thing pressed that takes no more presses.
void PlainCursor(cGameObject& object);

}  // namespace garden
