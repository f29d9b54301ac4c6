// TResourceLoader ("ResourceLoader"): the window shown while the resource
// manager swaps to another sector.
//
// Once its show transition has finished it starts the incremental swap to
// its "gamesector", with itself as the swap's progress meter. Each update
// shows the meter as a frame of the progress picture
// ("interface/loader_screen/garden_1_loading"); an animated icon
// ("animated_icon") plays beside it. When the meter reaches 100 % the
// window asks once to be hidden; the hide freezes the last frame of the
// progress picture and stops the icon. What follows (closing the dialog,
// starting the garden) is up to its script handlers.
//
// Style keys besides the control's: "gamesector" (0), "progress_pos_x",
// "progress_pos_y", "fun_image_pos_x", "fun_image_pos_y" (0), "animated_icon".
//
// A loader destroyed while its swap runs takes its meter out of the swap;
// the swap itself goes on.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "game/framework/curves/progress_meter.h"
#include "game/framework/ui/control.h"

class TAnimatedSprite;

class TResourceLoader : public cWindowExt, public cProgressMeter {
 public:
  // The progress picture: an animated texture whose frames are the steps.
  static constexpr const char* kProgressPicture = "interface/loader_screen/garden_1_loading";
  static constexpr int kSpriteLayer = 10;

  TResourceLoader();
  ~TResourceLoader() override;

  static TWindow* Creator() { return new TResourceLoader(); }
  static TWindowClassId GetCreator() { return &TResourceLoader::Creator; }
  const char* ClassName() const override { return "TResourceLoader"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TResourceLoader::Creator || id == &TWindow::Creator;
  }

  void PostCreate(TWindowStyle* style) override;
  void PostDraw() override;
  // The control's update, then the hide at 100 %, the progress frame and a
  // redraw request; always true.
  bool Update() override;
  // Starts the icon and the swap.
  void OnShowed() override;
  // Shows the last progress frame and stops the icon.
  void OnHiding() override;

  int GetGameSector() const { return sector_; }
  bool IsDone() const { return done_; }
  const std::shared_ptr<TAnimatedSprite>& GetProgressSprite() const { return progress_; }
  const std::shared_ptr<TAnimatedSprite>& GetIconSprite() const { return icon_; }

 private:
  std::shared_ptr<TAnimatedSprite> progress_;
  std::shared_ptr<TAnimatedSprite> icon_;
  int sector_ = 0;
  bool done_ = false;
};
