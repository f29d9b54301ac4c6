// TXSellWindow: the cross-promotion panel. Its children (description texts,
// buttons, logos, a site link area) come from a window script; SetupXSell
// fills them from a small XML file and LaunchGameLink opens one of its links
// in the browser. Both script functions reach the most recently made panel
// and are cleared when that panel goes, as long as they still name it.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TLuaBindingScope;

class TXSellWindow : public TWindow {
 public:
  // Entries with a link slot of their own (and windows "descrip%d" and
  // "xsellbutton%d" filled or hidden).
  static constexpr int kSlots = 8;
  // The buttons SetupXSell centres: "xsellbutton1" to this one (the eighth
  // slot's button is filled or hidden but keeps its place).
  static constexpr int kCentredButtons = 7;
  static constexpr const char* kDefaultConfig = "xsell/xsell.xml";
  static constexpr const char* kDefaultLinkColor = "003cff";

  TXSellWindow();
  ~TXSellWindow() override;

  static TWindow* Creator() { return new TXSellWindow(); }
  static TWindowClassId GetCreator() { return &TXSellWindow::Creator; }
  const char* ClassName() const override { return "TXSellWindow"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TXSellWindow::Creator || TWindow::IsKindOf(id);
  }

  void Init(TWindowStyle* style) override;

  // Reads the configuration afresh and fills, hides and centres the children.
  void SetupXSell();
  // 0: the site link; 1 .. kSlots: that entry's link. Others are logged.
  void LaunchGameLink(int index);

  const TString& GetLink(int index) const;
  const TString& GetConfigFile() const { return config_; }
  bool GetAutoExpand() const { return autoExpand_; }

 private:
  TString gameLinks_[kSlots];
  TString siteLink_;
  TString config_{kDefaultConfig};
  bool autoExpand_ = false;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
