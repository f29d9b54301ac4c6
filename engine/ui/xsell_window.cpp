/*
 * Connects a script to a panel of links read from XML. The constructor binds two native functions
 * into the script's state, and Init takes the XML path and a layout switch from the window's
 * style. SetupXSell then parses that file, writes its texts into child windows found by name and
 * keeps its links in siteLink_ and gameLinks_. LaunchGameLink reads those members through GetLink,
 * so SetupXSell has to run first.
 */
#include "engine/ui/xsell_window.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/script/binding.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace {

int SellTextLength(const TString& s) { return static_cast<int>(s.Length()); }

TString Numbered(const char* pattern, int n) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, pattern, n);
  return TString(buffer);
}

bool IsHexColor(const TString& s) {
  // Checking the length first keeps the six reads below inside the string.
  if (SellTextLength(s) != 6) return false;
  for (int i = 0; i < 6; ++i) {
    const char c = s.CStr()[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

void Hide(TWindow* w) {
  if (w) w->SetFlags(w->GetFlags() & ~uint32_t{kWindowVisible});
}

}  // namespace

TXSellWindow::TXSellWindow() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  // Without a script state nothing is bound and bindings_ stays null; the panel still works
  // through direct calls.
  if (!L) return;
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  bindings_->Bind("SetupXSell", this, &TXSellWindow::SetupXSell);
  bindings_->Bind("LaunchGameLink", this, &TXSellWindow::LaunchGameLink);
}

TXSellWindow::~TXSellWindow() {
  // Clears both names while they still hold this panel's functions.
  bindings_.reset();
}

void TXSellWindow::Init(TWindowStyle* style) {
  config_ = style->GetString("config", TString(kDefaultConfig));
  autoExpand_ = style->GetBool("autoexpand", false);
}

const TString& TXSellWindow::GetLink(int index) const {
  // Static because the function returns a reference, which must stay valid after the call.
  static const TString kNone;
  if (index == 0) return siteLink_;
  if (index >= 1 && index <= kSlots) return gameLinks_[index - 1];
  return kNone;
}

void TXSellWindow::LaunchGameLink(int index) {
  if (index < 0 || index > kSlots) {
    LogPrintf("ERROR: LaunchGameLink(%d): no such link (0 is the site, 1 to %d the entries)", index, kSlots);
    return;
  }
  const TString& link = GetLink(index);
  if (TPlatform* p = TPlatform::GetInstance()) p->LaunchBrowser(link);
}

void TXSellWindow::SetupXSell() {
  TXmlNode root;
  root.ParseFile(config_);
  TXmlNode* xsell = root.FindChild("xsell");
  int count = 0;
  if (xsell) {
    TString name;
    TXmlNode* child = nullptr;
    xsell->ResetChildIterator();
    while (xsell->NextChild(name, child)) {
      if (!child || name != TString("gameinfo")) continue;
      // Counts gameinfo elements only, so other elements between them do not shift the numbering
      // of windows and links.
      ++count;
      if (count > kSlots) continue;  // no window and no link slot for it
      const int n = count;
      TWindow* w = FindChild(Numbered("descrip%d", n), -1);
      // The kind check makes the static_cast below valid; a missing child or one of another kind
      // just gets no text.
      if (w && w->IsKindOf(&TText::Creator)) {
        TString text = child->GetAttribute("description");
        const TString linkText = child->GetAttribute("linktext");
        TString color = child->GetAttribute("color");
        if (!IsHexColor(color)) color = TString(kDefaultLinkColor);
        if (!linkText.IsEmpty()) {
          text += TString(" <u><font color=\"") + color + TString("\"><a id='") +
                  Numbered("xsellbutton%d", n) + TString("'>") + linkText + TString("</a></font></u>");
        }
        static_cast<TText*>(w)->SetText(text);
      }
      // Stored outside the window check, so entry n keeps its link even when it has no text
      // window. Slots count from 0: entry 3 goes to gameLinks_[2].
      gameLinks_[n - 1] = child->GetAttribute("link");
    }
    if (TXmlNode* site = xsell->FindChild("sitelink")) {
      siteLink_ = site->GetAttribute("link");
    } else {
      Hide(FindChild(TString("gamesite"), -1));
    }
    if (TXmlNode* centre = xsell->FindChild("centertext")) {
      const char* const names[2] = {"centertext1", "centertext2"};
      const char* const attributes[2] = {"text1", "text2"};
      for (int i = 0; i < 2; ++i) {
        TWindow* w = FindChild(TString(names[i]), -1);
        if (w && w->IsKindOf(&TText::Creator))
          static_cast<TText*>(w)->SetText(centre->GetAttribute(attributes[i]));
      }
    }
  }
  // Hides the windows of unused slots: 3 entries hide 4 to 8, no xsell element hides 1 to 8, and
  // 10 entries hide none because the loop would start at 11.
  for (int i = count + 1; i <= kSlots; ++i) {
    Hide(FindChild(Numbered("descrip%d", i), -1));
    Hide(FindChild(Numbered("xsellbutton%d", i), -1));
  }
  // Centring: the point each window was placed at becomes its centre.
  std::vector<TString> centred;
  for (int i = 1; i <= kCentredButtons; ++i) centred.push_back(Numbered("xsellbutton%d", i));
  for (const char* n : {"sitelogo", "larkspanlogo", "gamesite"}) centred.emplace_back(n);
  for (const TString& n : centred) {
    TWindow* w = FindChild(n, -1);
    if (!w) continue;
    TRect r = w->GetScreenRect();
    // With autoExpand_ set, both corners are converted to the parent's client coordinates before
    // the new position is worked out.
    if (autoExpand_ && w->GetParent()) {
      TPoint a(r.left, r.top), b(r.right, r.bottom);
      w->GetParent()->ScreenToClient(&a);
      w->GetParent()->ScreenToClient(&b);
      r = TRect(a.x, a.y, b.x, b.y);
    }
    // Moves the window back by half its size: one at (100, 50) measuring 80 by 20 goes to (60,
    // 40), which centres it on (100, 50).
    w->SetPosition(r.left - (r.right - r.left) / 2, r.top - (r.bottom - r.top) / 2);
  }
}
