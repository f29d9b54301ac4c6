// What the configurable visuals (button and bitmap visuals) share: how a
// setting is read from the style table and an INI section, their timer, and
// a few conversions of the placement arithmetic.
//
// A setting is the style's text for the key when that is not empty, else the
// INI value: the key in the style's "ini_tag" section of the INI resource
// named by "ini_file", then in the section named by the tag section's
// "default" key, then the default. Without both "ini_file" and "ini_tag"
// there is no INI file and the INI value is the default.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/framework/objects/game_object.h"

class TClock;
class TLuaFunction;
class TWindow;
class TWindowStyle;
class cIniFile;
class cTimer;

class cVisualSettings {
 public:
  // Fetches the INI resource (through the resource manager) when the style
  // names both a file and a section. The style must outlive this object.
  explicit cVisualSettings(TWindowStyle* style);

  // The style value when not empty, else the INI value.
  TString Get(const char* key, const TString& defaultValue) const;
  // The style's text for the key (empty when absent or not text).
  TString Style(const char* key) const;
  // The INI value alone.
  TString Ini(const char* key, const TString& defaultValue) const;
  // "position" as the style's "x" and "y" joined with a comma when either is
  // present, else as Get("position", defaultValue).
  TString Position(const TString& defaultValue) const;

  const cIniFile* GetIniFile() const { return ini_; }
  const TString& GetTag() const { return tag_; }
  const TString& GetFallback() const { return fallback_; }

 private:
  TWindowStyle* style_;
  const cIniFile* ini_ = nullptr;
  TString tag_;
  TString fallback_;
};

// The game timer a visual runs on: "timer_settings" = { name = ..., category
// = ... } in the style, each "control" when absent. The timer is made when
// it does not exist yet; the visual keeps the two names and looks the timer
// up when it needs it, so that a timer manager deleted before the visual
// leaves nothing dangling.
struct cVisualTimer {
  TString name{"control"};
  TString category{"control"};

  void Read(TWindowStyle* style);
  // The timer, or null without a timer manager.
  cTimer* Get() const;
  // Its seconds since the previous update (0 without a timer).
  float Delta() const;
  TClock* Clock() const;
};

// Floating-point coordinates truncated toward zero, held at int's range.
TPoint TruncatePoint(const TVec2& v);
// Sums held at int's range.
TPoint AddPoints(const TPoint& a, const TPoint& b);
TPoint SubtractPoints(const TPoint& a, const TPoint& b);
// The parent's top-left in screen coordinates; (0, 0) without a parent.
TPoint ParentScreenOrigin(const TWindow* window);
// Converts between a window's parent's coordinates and the screen (nothing
// without a parent).
TPoint ParentToScreen(const TWindow* window, TPoint p);
TPoint ScreenToParent(const TWindow* window, TPoint p);

// Window positions and sizes of visuals are held within +-2^28, so that the
// window tree's integer sums (screen rectangles of nested windows) cannot
// overflow whatever a configuration says.
constexpr int64_t kWindowLimit = int64_t{1} << 28;
int ClampWindowCoordinate(int64_t v);
void MoveVisualWindow(TWindow* window, const TPoint& p);
void SizeVisualWindow(TWindow* window, int width, int height);

// Calls a script function protected with no arguments; errors go to _ALERT.
// Nothing for none. The handle is held for the call, so a handler that
// deletes its visual does not free the function under itself. Returns false
// when the visual died during the call.
bool CallVisualHandler(std::shared_ptr<const TLuaFunction> function,
                       const std::shared_ptr<const bool>& alive);
// Calls a game-variable handler protected with (name, old value, new value);
// errors go to _ALERT. The handle is held for the call and the script's state
// is marked running, so a handler that destroys its window runs to its end.
void CallContextChangeHandler(const std::shared_ptr<const TLuaFunction>& function, const TString& name,
                              int oldValue, int newValue);
// Runs a curve-end statement in the window manager's script (a failure is
// logged there); nothing for an empty text or without a script.
void RunVisualStatement(const TString& statement);
