// Each hint of the shipped content (assets/config/hints.xml) against the
// screens the real program builds, with the debug keys off: the first
// garden's shop, entered over the map, and its laboratory, opened with the
// garden's button. Every hint that is not forced names the screen it shows
// over (the laboratory closed or open), and each of its arrows names what it
// points at: a thing of that screen, drawn at the arrow's tip. A broken copy
// of the file (an arrow aimed at a name the screen lacks, a screen condition
// misspelled or naming no screen) is reported with the hint's name. The
// cards of every garden's play (the later gardens' helper plants, spells and
// stings, the shop's upgrades) stand in the band above the beds, over no bed
// and no bud of any garden; the first shop's cards that wait for a tool to
// be taken leave the first garden's beds and its buildings' panels in sight.
// Each card a player meets in the first garden (its tutorial's, the shop's
// and the levels' lessons) covers no button of its screen that it does not
// point at, and each of its arrows, drawn in every cell of its bob, has its
// tip on the picture of what it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/files/xml.h"
#include "engine/render/texture.h"
#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_visual.h"
#include "game/garden/actions/garden_cover.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buildings/flower_storage.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/buildings/water_barrel.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/edited_copy.h"
#include "tests/support/garden/drawn_place.h"
#include "tests/support/garden/hint_place.h"
#include "tests/support/source_dir.h"

namespace hintscreens {
namespace {

// How far from the thing it names an arrow's tip may stop.
constexpr int kTipReach = 16;
// The variable whose value tells the screen a hint shows over.
constexpr const char* kScreenVariable = "pnl_sell_screen_state";

// Where a name is drawn on a screen: true when the thing of that name lies
// at the point; found false when the screen has no such thing.
using Drawn = std::function<bool(const std::string& name, TPoint at, bool* found)>;

std::string ShippedHints() {
  std::ifstream in(thornmere_test::SourceDir() + "/assets/config/hints.xml", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsMarkup(const TString& name) { return name.CStr()[0] == '!' || name.CStr()[0] == '?'; }

// Whether something named lies within reach of the tip.
bool WithinReach(const Drawn& drawn, const std::string& name, TPoint tip, bool* found) {
  for (int dy = -kTipReach; dy <= kTipReach; dy += 2)
    for (int dx = -kTipReach; dx <= kTipReach; dx += 2) {
      if (dx * dx + dy * dy > kTipReach * kTipReach) continue;
      if (drawn(name, TPoint(tip.x + dx, tip.y + dy), found)) return true;
      if (!*found) return false;
    }
  return false;
}

// What is wrong with the hints of the document against the two screens
// (screen 0: the garden, 1: the laboratory), one line a fault, each naming
// its hint. Forced hints are placed with their arrows by the game code that
// forces them: only their file's arrows (none) are checked.
// Only the tutorials that `only` takes are looked at, when it is given.
std::vector<std::string> HintFaults(const std::string& text, const std::map<int, Drawn>& screens,
                                    const std::function<bool(const std::string&)>& only = nullptr) {
  std::vector<std::string> faults;
  TXmlNode document;
  document.ParseString(text.c_str());
  TXmlNode* root = document.FindChild("hints");
  TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  if (!tutorials) return {"no hints"};
  tutorials->ResetChildIterator();
  TString tutorialName, hintName;
  TXmlNode* tutorial = nullptr;
  TXmlNode* hint = nullptr;
  while (tutorials->NextChild(tutorialName, tutorial)) {
    if (IsMarkup(tutorialName) || (only && !only(tutorialName.CStr()))) continue;
    tutorial->ResetChildIterator();
    while (tutorial->NextChild(hintName, hint)) {
      if (IsMarkup(hintName)) continue;
      const std::string name = hintName.CStr();
      TXmlNode* activation = hint->FindChild("activation");
      bool forced = false;
      int screen = -1;
      if (activation) {
        activation->ResetAttributeIterator();
        TString variable, value;
        while (activation->NextAttribute(variable, value)) {
          if (variable == "hint_forced") forced = true;
          if (variable == kScreenVariable) screen = value.ToInt();
        }
      }
      TXmlNode* arrows = hint->FindChild("arrows");
      if (forced && !arrows) continue;
      const auto drawn = screens.find(screen);
      if (drawn == screens.end()) {
        faults.push_back(name + ": its activation names no screen it shows over (" + kScreenVariable +
                         (screen < 0 ? " missing" : " " + std::to_string(screen) + ", no such screen") + ")");
        continue;
      }
      if (!arrows) continue;
      arrows->ResetChildIterator();
      TString arrowName;
      TXmlNode* arrow = nullptr;
      while (arrows->NextChild(arrowName, arrow)) {
        const std::string target = arrow->GetAttribute("target").CStr();
        const std::string where = name + ": its arrow " + arrowName.CStr();
        if (target.empty()) {
          faults.push_back(where + " names nothing it points at");
          continue;
        }
        int x = 0, y = 0;
        std::sscanf(arrow->GetAttribute("position").CStr(), "%d,%d", &x, &y);
        bool found = true;
        if (WithinReach(drawn->second, target, TPoint(x, y), &found)) continue;
        faults.push_back(where + (found ? " at " + std::to_string(x) + "," + std::to_string(y) +
                                              " stops short of \"" + target + "\""
                                        : " points at \"" + target + "\", which its screen does not have"));
      }
    }
  }
  return faults;
}

// Where a hint's card stands: its panel around the hint's "position", kept
// on the 1024 x 768 screen.
thornmere_test::PlaceBox PanelOf(TXmlNode* hint) {
  int x = 0, y = 0;
  std::sscanf(hint->GetAttribute("position").CStr(), "%d,%d", &x, &y);
  const int w = cHintManager::kPanelWidth, h = cHintManager::kPanelHeight;
  const int left = std::clamp(x - w / 2, 0, 1024 - w), top = std::clamp(y - h / 2, 0, 768 - h);
  return thornmere_test::PlaceBox{left, top, left + w, top + h};
}

// A window of the screen by name: a picture button where it takes a press
// (its hit polygon), any other window over its rectangle.
bool WindowAt(TWindow* screen, const std::string& name, TPoint at, bool* found) {
  TWindow* window = screen ? screen->FindChild(TString(name.c_str()), -1) : nullptr;
  *found = window != nullptr;
  if (!window) return false;
  if (const auto* object = dynamic_cast<const cGameObject*>(window)) return object->HitTest(at);
  const TRect r = window->GetScreenRect();
  return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

// The garden's buildings an arrow may name.
template <typename Kind>
bool BuildingAt(TPoint at, bool* found) {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  *found = false;
  if (!objects) return false;
  for (cGameObject* object : objects->GetObjects())
    if (dynamic_cast<Kind*>(object)) {
      *found = true;
      if (object->HitTest(at)) return true;
    }
  return false;
}

bool GardenAt(const std::string& name, TPoint at, bool* found) {
  if (name == "gates") return BuildingAt<cGardenGatesBuilding>(at, found);
  if (name == "water_barrel") return BuildingAt<cGardenWaterBarrel>(at, found);
  if (name == "storage") return BuildingAt<cFlowerStorageBuilding>(at, found);
  return WindowAt(shelltest::GardenWindow(), name, at, found);
}

bool LaboratoryAt(const std::string& name, TPoint at, bool* found) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* top = wm ? wm->GetTopModal() : nullptr;
  TWindow* lab = top && top->GetName() == TString("laboratory") ? top : nullptr;
  return WindowAt(lab, name, at, found);
}

// The cards of every garden's play, past the first garden's lessons: those
// of the later gardens' tutorial (the helper plants, the spells, the stings)
// and the shop's offers of an upgrade. Each stands in the band above the
// beds: its panel (as the overlay lays it) over no bed and no bud of any
// garden. One line a card that does not.
std::vector<std::string> CardsOverBeds(const std::string& text) {
  std::vector<std::string> faults;
  TXmlNode document;
  document.ParseString(text.c_str());
  TXmlNode* root = document.FindChild("hints");
  TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  if (!tutorials) return {"no hints"};
  std::vector<std::pair<std::string, thornmere_test::PlaceBox>> cards;
  tutorials->ResetChildIterator();
  TString tutorialName, hintName;
  TXmlNode* tutorial = nullptr;
  TXmlNode* hint = nullptr;
  while (tutorials->NextChild(tutorialName, tutorial)) {
    if (IsMarkup(tutorialName)) continue;
    tutorial->ResetChildIterator();
    while (tutorial->NextChild(hintName, hint)) {
      if (IsMarkup(hintName)) continue;
      const std::string name = hintName.CStr();
      if (tutorialName != "later_gardens" && name.rfind("hint_upgrade_", 0) != 0) continue;
      cards.emplace_back(name, PanelOf(hint));
    }
  }
  for (const auto& [name, panel] : cards) {
    for (int garden = 1; garden <= 5; ++garden) {
      for (const thornmere_test::GardenBed& bed : thornmere_test::GardenBedsOf(garden))
        if (thornmere_test::BoxesOverlap(panel, bed.click))
          faults.push_back(name + ": its panel " + thornmere_test::DescribeBox(panel) + " lies over bed " +
                           std::to_string(bed.number) + " of garden " + std::to_string(garden));
      for (const TPoint& bud : thornmere_test::BudPointsOf(garden))
        if (bud.x >= panel.left && bud.x < panel.right && bud.y >= panel.top && bud.y < panel.bottom)
          faults.push_back(name + ": its panel " + thornmere_test::DescribeBox(panel) +
                           " lies over a bud of garden " + std::to_string(garden));
    }
  }
  if (cards.empty()) faults.push_back("no card of the later gardens or of the shop's upgrades");
  return faults;
}

// The first shop's cards that wait for a tool to be taken (the shovel, the
// camomile) stand while the player looks round the shop, the pointer on the
// buildings: each panel lies over no bed and no bud of the first garden and
// over no building's panel of the shop as the screen builds it. One line a
// card that does.
std::vector<std::string> ShopLessonsOverTheShop(const std::string& text) {
  const std::vector<std::string> lessons = {"hint_shovel", "hint_camomile"};
  std::vector<std::string> faults;
  TXmlNode document;
  document.ParseString(text.c_str());
  TXmlNode* root = document.FindChild("hints");
  TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  TXmlNode* garden = tutorials ? tutorials->FindChild("garden_1") : nullptr;
  TWindow* screen = shelltest::GardenWindow();
  if (!garden || !screen) return {"no first garden's tutorial or no garden screen"};
  for (const std::string& name : lessons) {
    TXmlNode* hint = garden->FindChild(name.c_str());
    if (!hint) {
      faults.push_back(name + ": not in the first garden's tutorial");
      continue;
    }
    const thornmere_test::PlaceBox panel = PanelOf(hint);
    const std::string where = name + ": its panel " + thornmere_test::DescribeBox(panel);
    for (const thornmere_test::GardenBed& bed : thornmere_test::GardenBedsOf(1))
      if (thornmere_test::BoxesOverlap(panel, bed.click))
        faults.push_back(where + " lies over bed " + std::to_string(bed.number));
    for (const TPoint& bud : thornmere_test::BudPointsOf(1))
      if (bud.x >= panel.left && bud.x < panel.right && bud.y >= panel.top && bud.y < panel.bottom)
        faults.push_back(where + " lies over a bud's place");
    for (const char* building :
         {"storage_rollover", "water_rollover", "fountain_rollover", "magic_rollover", "gates_rollover"}) {
      TWindow* window = screen->FindChild(TString(building), -1);
      if (!window) {
        faults.push_back(std::string("the shop has no ") + building);
        continue;
      }
      const TRect r = window->GetScreenRect();
      if (thornmere_test::BoxesOverlap(panel, {r.left, r.top, r.right, r.bottom}))
        faults.push_back(where + " lies over " + building + " " +
                         thornmere_test::DescribeBox({r.left, r.top, r.right, r.bottom}));
    }
  }
  return faults;
}

// ---- The cards a player meets in the first garden's tutorial ----
//
// Each card of the first garden's tutorial and of the shop's and the
// levels' lessons (the first garden's cards) over the screen it shows on,
// as the game builds it: its panel, where the overlay lays it, lies over no
// button of that screen that it does not point at (a button's window box:
// the picture it draws and the room it takes presses in), and each of its
// arrows, drawn as the overlay draws it in each cell of its bob, has its
// tip (the arrow's pixel farthest along the way it points) on an opaque
// pixel of the picture of the thing it names.

// The tutorials whose cards the first garden shows.
bool FirstGardensCards(const std::string& tutorial) {
  return tutorial == "garden_1" || tutorial == "shop" || tutorial == "levels";
}

// A texture's alpha at a texel (0 off the texture), its pixels read once.
int TexelAlpha(TTexture& texture, int x, int y) {
  struct Texels {
    std::weak_ptr<TTexture> held;
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
  };
  static std::map<const TTexture*, Texels> cache;
  Texels& t = cache[&texture];
  if (t.held.lock().get() != &texture) {
    t = Texels();
    t.held = texture.SharedTexture();
    const TTextureData* data = texture.GetTextureData();
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (data && texture.Lock(&pixels, &pitch)) {
      t.width = static_cast<int>(data->surfaceWidth);
      t.height = static_cast<int>(data->surfaceHeight);
      t.alpha.resize(static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height));
      for (int v = 0; v < t.height; ++v)
        for (int u = 0; u < t.width; ++u)
          t.alpha[static_cast<std::size_t>(v * t.width + u)] =
              static_cast<uint8_t>(pixels[v * pitch + u] >> 24);
      texture.Unlock();
    }
  }
  return x < 0 || y < 0 || x >= t.width || y >= t.height ? 0
                                                         : t.alpha[static_cast<std::size_t>(y * t.width + x)];
}

// Whether the window draws an opaque pixel of its picture at the screen
// point: a picture button's or picture's texture where its window lies, a
// bitmap's (an engine button's look for its state), the ink of a text (a
// button with no picture but its words), and those of the children it
// shows.
bool PictureAt(TWindow* w, TPoint p) {
  const TRect r = w->GetScreenRect();
  if (cButtonVisual* button = ToButtonVisual(w)) {
    const std::shared_ptr<TTexture>& t = button->GetShownTexture(button->GetState());
    if (t && TexelAlpha(*t, p.x - r.left, p.y - r.top) >= 128) return true;
  } else if (auto* bitmap = dynamic_cast<cBitmapVisual*>(w)) {
    const std::shared_ptr<TTexture>* t = bitmap->GetSprite() ? &bitmap->GetSprite()->GetTexture() : nullptr;
    if (t && *t && TexelAlpha(**t, p.x - r.left, p.y - r.top) >= 128) return true;
  } else if (auto* image = dynamic_cast<TImage*>(w); image && image->GetTexture()) {
    const float scale = image->GetScale() > 0.0f ? image->GetScale() : 1.0f;
    if (TexelAlpha(*image->GetTexture(), static_cast<int>((p.x - r.left) / scale),
                   static_cast<int>((p.y - r.top) / scale)) >= 128)
      return true;
  } else if (TText* text = w->CastToText(); text && !text->GetText().IsEmpty()) {
    const TRect ink = text->MeasureText();
    if (p.x >= r.left + ink.left && p.x < r.left + ink.right && p.y >= r.top + ink.top &&
        p.y < r.top + ink.bottom)
      return true;
  }
  for (TWindow* child : w->GetChildren())
    if (child && child->IsVisible() && PictureAt(child, p)) return true;
  return false;
}

// The buttons of a screen a player presses: the picture buttons that run
// something when pressed and the engine's buttons. A button hidden now
// counts (the shop shows it at another moment); what lies in a hidden
// panel, a covering panel (the board, the welcome: a card stands aside
// under them) or a dialog of its own does not.
void PressedButtons(TWindow* w, std::vector<TWindow*>& out) {
  for (TWindow* child : w->GetChildren()) {
    if (!child || (child->GetFlags() & kWindowModal)) continue;
    if (std::find(std::begin(garden::kCoveringPanels), std::end(garden::kCoveringPanels),
                  std::string(child->GetName().CStr())) != std::end(garden::kCoveringPanels))
      continue;
    cButtonVisual* picture = ToButtonVisual(child);
    if ((picture && picture->HasClickHandler()) || (!picture && child->CastToButton())) {
      out.push_back(child);
      continue;
    }
    if (child->IsVisible()) PressedButtons(child, out);
  }
}

bool Inside(TWindow* w, TWindow* within) {
  for (; w; w = w->GetParent())
    if (w == within) return true;
  return false;
}

// Where an arrow's tip is drawn, in each cell of its bob: the arrow of the
// declared texture shown at (x, y) turned by `degrees`, as the overlay
// shows it; its tip is the opaque pixel farthest along the way it points
// (down at 0 degrees, left at 90). None when the arrow draws nothing.
std::vector<TPoint> ArrowTips(const std::string& texture, TPoint at, float degrees) {
  constexpr float kPi = 3.14159265358979f;
  auto arrow = cAnimatedSpriteExt::Create(1);
  arrow->SetAnimatedTexture(TString(texture.c_str()));
  arrow->SetPositionPoint(at);
  arrow->SetRotation(degrees * kPi / 180.0f);
  arrow->SetVisible(true);
  const float dx = -std::sin(degrees * kPi / 180.0f), dy = std::cos(degrees * kPi / 180.0f);
  std::vector<TPoint> tips;
  constexpr int kReach = 80;
  for (int frame = 0; frame < std::max(1, arrow->GetFrameCount()); ++frame) {
    arrow->SetCurrentFrame(frame);
    float best = -1e9f;
    std::vector<TPoint> farthest;
    for (int y = at.y - kReach; y <= at.y + kReach; ++y)
      for (int x = at.x - kReach; x <= at.x + kReach; ++x) {
        if (!arrow->ShowsAt(TPoint(x, y), TDrawSpec())) continue;
        const float along = (x - at.x) * dx + (y - at.y) * dy;
        if (along > best + 0.5f) {
          best = along;
          farthest.clear();
        }
        if (along > best - 0.5f) farthest.push_back(TPoint(x, y));
      }
    // The middle of the farthest row of pixels.
    if (!farthest.empty()) tips.push_back(farthest[farthest.size() / 2]);
  }
  return tips;
}

// The thing an arrow names on its screen: a garden building's picture as
// drawn, or a window's picture.
bool ThingAt(TWindow* screen, const std::string& name, TPoint at, bool* found) {
  const thornmere_test::DrawnScene scene;
  auto building = [&](auto* kind) {
    using Kind = std::remove_pointer_t<decltype(kind)>;
    *found = false;
    if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
      for (cGameObject* object : objects->GetObjects())
        if (dynamic_cast<Kind*>(object)) {
          *found = true;
          if (scene.Place(*object).Opaque(at)) return true;
        }
    return false;
  };
  if (name == "gates") return building(static_cast<cGardenGatesBuilding*>(nullptr));
  if (name == "water_barrel") return building(static_cast<cGardenWaterBarrel*>(nullptr));
  if (name == "storage") return building(static_cast<cFlowerStorageBuilding*>(nullptr));
  TWindow* window = screen ? screen->FindChild(TString(name.c_str()), -1) : nullptr;
  *found = window != nullptr;
  return window && PictureAt(window, at);
}

// What is wrong with the first garden's cards that show over the screen
// (0 the garden, 1 the laboratory), one line a fault, each naming its card.
std::vector<std::string> FirstCardFaults(const std::string& text, int screenNumber, TWindow* screen) {
  std::vector<std::string> faults;
  TXmlNode document;
  document.ParseString(text.c_str());
  TXmlNode* root = document.FindChild("hints");
  TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  TXmlNode* declared = root ? root->FindChild("arrows") : nullptr;
  if (!tutorials || !declared || !screen) return {"no hints, no arrows or no screen"};
  std::vector<TWindow*> buttons;
  PressedButtons(screen, buttons);
  if (buttons.empty()) faults.push_back("the screen has no button");
  tutorials->ResetChildIterator();
  TString tutorialName, hintName;
  TXmlNode* tutorial = nullptr;
  TXmlNode* hint = nullptr;
  while (tutorials->NextChild(tutorialName, tutorial)) {
    if (IsMarkup(tutorialName) || !FirstGardensCards(tutorialName.CStr())) continue;
    tutorial->ResetChildIterator();
    while (tutorial->NextChild(hintName, hint)) {
      if (IsMarkup(hintName) || hint->GetAttribute("position").IsEmpty()) continue;
      TXmlNode* activation = hint->FindChild("activation");
      if (!activation || activation->GetAttribute(kScreenVariable).IsEmpty() ||
          activation->GetAttribute(kScreenVariable).ToInt() != screenNumber)
        continue;
      const std::string name = hintName.CStr();
      // The things the card points at.
      std::vector<TWindow*> pointedAt;
      if (TXmlNode* arrows = hint->FindChild("arrows")) {
        arrows->ResetChildIterator();
        TString arrowName;
        TXmlNode* arrow = nullptr;
        while (arrows->NextChild(arrowName, arrow)) {
          const std::string target = arrow->GetAttribute("target").CStr();
          if (TWindow* thing = screen->FindChild(TString(target.c_str()), -1)) pointedAt.push_back(thing);
          TXmlNode* look = declared->FindChild(arrowName.CStr());
          int x = 0, y = 0;
          std::sscanf(arrow->GetAttribute("position").CStr(), "%d,%d", &x, &y);
          const float turn = static_cast<float>(std::atof(arrow->GetAttribute("rotation").CStr()));
          const std::vector<TPoint> tips =
              look ? ArrowTips(look->GetAttribute("tex_name").CStr(), TPoint(x, y), turn)
                   : std::vector<TPoint>();
          if (tips.empty()) {
            faults.push_back(name + ": its arrow " + arrowName.CStr() + " draws nothing");
            continue;
          }
          for (const TPoint& tip : tips) {
            bool found = true;
            if (ThingAt(screen, target, tip, &found)) continue;
            faults.push_back(name + ": its arrow at " + std::to_string(x) + "," + std::to_string(y) +
                             " has its tip at " + std::to_string(tip.x) + "," + std::to_string(tip.y) +
                             (found ? ", off the picture of \"" + target + "\""
                                    : ", and its screen has no \"" + target + "\""));
            break;
          }
        }
      }
      const thornmere_test::PlaceBox panel = PanelOf(hint);
      for (TWindow* button : buttons) {
        if (std::any_of(pointedAt.begin(), pointedAt.end(),
                        [button](TWindow* thing) { return Inside(button, thing) || Inside(thing, button); }))
          continue;
        const TRect r = button->GetScreenRect();
        const thornmere_test::PlaceBox box{r.left, r.top, r.right, r.bottom};
        if (thornmere_test::BoxesOverlap(panel, box))
          faults.push_back(name + ": its panel " + thornmere_test::DescribeBox(panel) +
                           " lies over the button \"" + button->GetName().CStr() + "\" " +
                           thornmere_test::DescribeBox(box));
      }
    }
  }
  return faults;
}

using thornmere_test::EditedCopy;

class HintScreenProgram : public shelltest::InProcessProgram {
 protected:
  HintScreenProgram() : InProcessProgram("hint-screen-program", Display::kRecording) {
    returningPlayer_ = true;
    cheatMode_ = false;
  }
};

TEST_F(HintScreenProgram, EveryHintsArrowsPointAtThingsOfTheScreenItShowsOver) {
  const std::string shipped = ShippedHints();
  ASSERT_FALSE(shipped.empty());
  std::vector<std::string> gardenFaults, labFaults, bedFaults, brokenBedFaults, lessonFaults,
      brokenLessonFaults, firstShopCards, firstLabCards, shovelBack, flaskArrowBack;
  std::map<std::string, std::vector<std::string>> broken;
  // The broken copies, each with the hint its fault must name.
  const std::map<std::string, std::string> copies = {
      {"hint_start_day", EditedCopy(shipped, "target=\"start_day\"", "target=\"start_the_day\"")},
      {"hint_water_reserve",
       EditedCopy(shipped, "<arrow_click position=\"960,565\"", "<arrow_click position=\"236,565\"")},
      {"hint_go_back", EditedCopy(shipped, "target=\"lab_close\"", "target=\"close_lab\"")},
      {"hint_close", EditedCopy(shipped, "hint_buy_water=\"1\" hint_close=\"0\" pnl_sell_screen_state=\"0\"",
                                "hint_buy_water=\"1\" hint_close=\"0\" pnl_sell_screen_stat=\"0\"")},
      {"hint_enter_lab", EditedCopy(shipped, "hint_enter_lab=\"1\" pnl_sell_screen_state=\"1\"",
                                    "hint_enter_lab=\"1\" pnl_sell_screen_state=\"2\"")},
  };
  // Each screen checks the hints that show over it: the other screen is
  // given as one where nothing is drawn.
  auto check = [&](int screen, std::vector<std::string>* faults) {
    const Drawn here = screen == 0 ? Drawn(GardenAt) : Drawn(LaboratoryAt);
    const Drawn elsewhere = [](const std::string&, TPoint, bool* found) {
      *found = true;
      return true;
    };
    const std::map<int, Drawn> screens = {{0, screen == 0 ? here : elsewhere},
                                          {1, screen == 1 ? here : elsewhere}};
    *faults = HintFaults(shipped, screens);
    for (const auto& [hint, copy] : copies)
      for (const std::string& fault : HintFaults(copy, screens)) broken[hint].push_back(fault);
  };
  std::vector<Step> steps = Then(
      ToTheFirstGarden(PastTheFirstStory),
      {
          {kGardenModal, [] { return shelltest::GardenPhase() == cGameWindow::kShop; },
           [&](TWindow* m) {
             check(0, &gardenFaults);
             bedFaults = CardsOverBeds(shipped);
             brokenBedFaults =
                 CardsOverBeds(EditedCopy(shipped, "<hint_attack_golem close_hint=\"1\" position=\"445,85\">",
                                          "<hint_attack_golem close_hint=\"1\" position=\"512,300\">"));
             lessonFaults = ShopLessonsOverTheShop(shipped);
             brokenLessonFaults = ShopLessonsOverTheShop(std::regex_replace(
                 shipped, std::regex("<hint_shovel skip_tutorial=\"1\" position=\"[0-9]+,[0-9]+\">"),
                 "<hint_shovel skip_tutorial=\"1\" position=\"512,440\">"));
             firstShopCards = FirstCardFaults(shipped, 0, shelltest::GardenWindow());
             shovelBack =
                 FirstCardFaults(EditedCopy(shipped, "<hint_shovel skip_tutorial=\"1\" position=\"275,145\">",
                                            "<hint_shovel skip_tutorial=\"1\" position=\"230,145\">"),
                                 0, shelltest::GardenWindow());
             RestClick(m, "btn_laboratory");
           }},
          {"laboratory", nullptr,
           [&](TWindow* lab) {
             check(1, &labFaults);
             firstLabCards = FirstCardFaults(shipped, 1, lab);
             flaskArrowBack = FirstCardFaults(
                 std::regex_replace(shipped, std::regex("<arrow_point position=\"365,160\" rotation=\"180\""),
                                    "<arrow_point position=\"397,160\" rotation=\"180\""),
                 1, lab);
             Signal();
           }},
      });
  StepPlay play;
  play.maxWaits = 20000;
  ASSERT_TRUE(PlaySteps(steps, play));
  EXPECT_EQ(gardenFaults, std::vector<std::string>{});
  EXPECT_EQ(labFaults, std::vector<std::string>{});
  // The first garden's cards stand clear of the buttons they do not point
  // at, and their arrows' tips lie on the pictures of what they name; the
  // shovel's card back over the quest board's button, and the brewing
  // cards' arrow 32 px right of the flask, are reported by name.
  for (const std::string& fault : firstShopCards) ADD_FAILURE() << fault;
  for (const std::string& fault : firstLabCards) ADD_FAILURE() << fault;
  EXPECT_EQ(shovelBack,
            std::vector<std::string>{"hint_shovel: its panel (50,60)-(410,230) lies over the button "
                                     "\"new_quest\" (28,64)-(92,128)"});
  ASSERT_FALSE(flaskArrowBack.empty());
  for (const std::string& fault : flaskArrowBack)
    EXPECT_NE(fault.find("off the picture of \"buttonSlot1\""), std::string::npos) << fault;
  // The cards of every garden's play stand clear of the beds; one moved
  // over them is reported.
  EXPECT_EQ(bedFaults, std::vector<std::string>{});
  ASSERT_FALSE(brokenBedFaults.empty());
  // The first shop's tool lessons leave the beds and the buildings' panels
  // in sight; the shovel's card put back over the middle of the field is
  // reported, by its name.
  EXPECT_EQ(lessonFaults, std::vector<std::string>{});
  ASSERT_FALSE(brokenLessonFaults.empty());
  for (const std::string& fault : brokenLessonFaults) EXPECT_EQ(fault.rfind("hint_shovel: ", 0), 0u) << fault;
  for (const std::string& fault : brokenBedFaults)
    EXPECT_EQ(fault.rfind("hint_attack_golem: ", 0), 0u) << fault;
  // Every broken copy is reported, by the hint broken and nothing else.
  for (const auto& [hint, copy] : copies) {
    SCOPED_TRACE(hint);
    ASSERT_FALSE(broken[hint].empty()) << "not reported";
    for (const std::string& fault : broken[hint]) EXPECT_EQ(fault.rfind(hint + ": ", 0), 0u) << fault;
  }
}

// The cards every garden shows over its shop and its day (the shop's offers
// of an upgrade, the later gardens' helper plants, spells and stings), in
// each garden past the first entered over the map: each arrow's tip lies on
// the thing it names as that garden builds it, and each offer of an upgrade
// points at its building and names it (the barrel's was told with no arrow,
// as a jug).
TEST_F(HintScreenProgram, EveryGardensCardsPointAtThingsOfItsOwnShop) {
  const std::string shipped = ShippedHints();
  ASSERT_FALSE(shipped.empty());
  const auto everyGardens = [](const std::string& tutorial) {
    return tutorial == "shop" || tutorial == "later_gardens";
  };
  // Each offer of an upgrade, with the building its arrow names.
  std::map<std::string, std::string> offers;
  {
    TXmlNode document;
    document.ParseString(shipped.c_str());
    TXmlNode* tutorials =
        document.FindChild("hints") ? document.FindChild("hints")->FindChild("tutorials") : nullptr;
    TXmlNode* shop = tutorials ? tutorials->FindChild("shop") : nullptr;
    ASSERT_NE(shop, nullptr);
    shop->ResetChildIterator();
    TString name;
    TXmlNode* hint = nullptr;
    while (shop->NextChild(name, hint)) {
      if (IsMarkup(name) || std::string(name.CStr()).rfind("hint_upgrade_", 0) != 0) continue;
      TXmlNode* arrows = hint->FindChild("arrows");
      TXmlNode* arrow = nullptr;
      TString arrowName;
      if (arrows) arrows->ResetChildIterator();
      offers[name.CStr()] =
          arrows && arrows->NextChild(arrowName, arrow) ? arrow->GetAttribute("target").CStr() : "";
    }
  }
  ASSERT_FALSE(offers.empty());
  // Their words, as the game's string table has them.
  std::map<std::string, std::string> words;
  const struct {
    int garden;
    TPoint onMap;
  } gardens[] = {{2, TPoint(350, 340)}, {3, TPoint(540, 560)}, {4, TPoint(730, 330)}, {5, TPoint(880, 570)}};
  for (const auto& g : gardens) {
    SCOPED_TRACE("garden " + std::to_string(g.garden));
    std::vector<std::string> faults;
    const Drawn nowhere = [](const std::string&, TPoint, bool* found) {
      *found = true;
      return true;
    };
    std::vector<Step> steps = {
        {kMenu, nullptr,
         [&](TWindow*) {
           cContextManager* vars = cContextManager::GetInstance();
           vars->SetItemCount(TString::Format("garden_%d_progress", g.garden), 1);
           vars->SetItemCount(TString::Format("cutscene_seen_%d", g.garden), 1);
           vars->SetItemCount(TString("curr_garden"), 0);
           Click(kMenuX, kMenuPlayY);
         }},
        {kMap, nullptr, [&](TWindow*) { Click(g.onMap.x, g.onMap.y); }},
        {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
        {kGardenModal, [] { return shelltest::GardenPhase() == cGameWindow::kShop; },
         [&](TWindow*) {
           faults = HintFaults(shipped, {{0, Drawn(GardenAt)}, {1, nowhere}}, everyGardens);
           for (const auto& [name, target] : offers)
             words[name] = GetStringTable()->GetString(TString(name.c_str())).CStr();
           Signal();
         }},
    };
    StepPlay play;
    play.maxWaits = 20000;
    ASSERT_TRUE(PlaySteps(steps, play));
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
  for (const auto& [name, target] : offers) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(target.empty()) << "the offer points at nothing";
    // Its words name the building the arrow points at.
    const std::string building = target.substr(target.rfind('_') + 1);
    EXPECT_NE(words[name].find(building), std::string::npos) << words[name];
  }
}

}  // namespace
}  // namespace hintscreens
