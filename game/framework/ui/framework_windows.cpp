/*
 * Pairs the type names that dialog tables use with the creators of the matching window classes and
 * hands each pair to the window manager's script. It only registers: no window is made here.
 */
#include "game/framework/ui/framework_windows.h"

#include "engine/core/log.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/fx/effect_windows.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control.h"
#include "game/framework/ui/resource_loader.h"
#include "game/framework/ui/widgets_ext.h"

void RegisterFrameworkWindows(TWindowManager* manager) {
  // A null manager and a manager without a script end the same way, with nothing registered. The
  // caller gets no result, so the log line is the only sign.
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("RegisterFrameworkWindows: no window script; the framework's window types are not registered");
    return;
  }
  // One line per type: script->AddWindowType(TString("Name"), TClass::GetCreator());
  script->AddWindowType(TString("WindowExt"), cWindowExt::GetCreator());
  script->AddWindowType(TString("WndFxSprite"), cWndFxSprite::GetCreator());
  // The string is what dialogs refer to and need not match the class: "WndProgressVertical" stands
  // for cWndProgressV.
  script->AddWindowType(TString("WndProgressVertical"), cWndProgressV::GetCreator());
  script->AddWindowType(TString("WndTextureScroller"), cWndTextureScroller::GetCreator());
  script->AddWindowType(TString("ButtonExt"), cButtonExt::GetCreator());
  script->AddWindowType(TString("Button_cr"), cButtonCursor::GetCreator());
  script->AddWindowType(TString("SliderExt"), cSliderExt::GetCreator());
  script->AddWindowType(TString("TextVisual"), cTextVisual::GetCreator());
  script->AddWindowType(TString("ButtonVisual"), cButtonVisual::GetCreator());
  script->AddWindowType(TString("BitmapVisual"), cBitmapVisual::GetCreator());
  script->AddWindowType(TString("AnimatedBitmapVisual"), cAnimatedBitmapVisual::GetCreator());
  // GetCreator returns the address of the static Creator function, which also serves as the class
  // id that IsKindOf compares.
  script->AddWindowType(TString("ResourceLoader"), TResourceLoader::GetCreator());
}
