/*
 * Runs a loading window from creation to hiding. PostCreate builds the two sprites, OnShowed
 * starts the swap, and Update polls the meter that the swap advances, until it posts the hide that
 * leads to OnHiding. The base class calls may end in the window's destruction, so the methods that
 * go on to use members take an alive token first and return once it has expired.
 */
#include "game/framework/ui/resource_loader.h"

#include <cmath>

#include "engine/core/drawspec.h"
#include "engine/core/log.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/renderer.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control_commands.h"

namespace {

// Writes only the translation row of the matrix, so scale and rotation stay as they were.
void PlaceSprite(TSprite& sprite, float x, float y) {
  TMat3& transform = sprite.GetDrawSpec().transform;
  transform.m[2][0] = x;
  transform.m[2][1] = y;
}

}  // namespace

TResourceLoader::TResourceLoader() = default;

TResourceLoader::~TResourceLoader() {
  // The swap may still run: it goes on without this window's meter.
  if (cResourceManager* resources = cResourceManager::FindInstance()) resources->ForgetMeter(this);
  icon_.reset();
  progress_.reset();
}

void TResourceLoader::PostCreate(TWindowStyle* style) {
  // A null style gives the same values as a style without these keys: sector 0, positions 0 and no
  // icon.
  sector_ = style ? style->GetInt("gamesector", 0) : 0;
  const float progressX = style ? static_cast<float>(style->GetNumber("progress_pos_x", 0.0)) : 0.0f;
  const float progressY = style ? static_cast<float>(style->GetNumber("progress_pos_y", 0.0)) : 0.0f;
  const float iconX = style ? static_cast<float>(style->GetNumber("fun_image_pos_x", 0.0)) : 0.0f;
  const float iconY = style ? static_cast<float>(style->GetNumber("fun_image_pos_y", 0.0)) : 0.0f;
  const TString iconName = style ? style->GetString("animated_icon", TString()) : TString();

  cResourceManager* resources = cResourceManager::GetInstance();
  progress_ = TAnimatedSprite::Create(kSpriteLayer);
  if (std::shared_ptr<TAnimatedTexture> picture = resources->GetAnimatedTexture(TString(kProgressPicture)))
    progress_->SetTexture(picture);
  PlaceSprite(*progress_, progressX, progressY);
  progress_->SetCurrentFrame(0);

  icon_ = TAnimatedSprite::Create(kSpriteLayer);
  icon_->SetVisible(true);
  // A missing icon leaves the sprite without a texture (the loader logs it).
  if (!iconName.IsEmpty()) {
    if (std::shared_ptr<TAnimatedTexture> icon = resources->GetAnimatedTexture(iconName))
      icon_->SetTexture(icon);
  }
  PlaceSprite(*icon_, iconX, iconY);

  // The token must be taken before the base call; afterwards the window may be gone, and even
  // asking for a token would touch a dead object.
  const std::weak_ptr<int> alive = AliveToken();
  cWindowExt::PostCreate(style);
  if (alive.expired()) return;

  // Pausing the control's timer pauses the window and both animations.
  if (cTimer* timer = FindTimer()) {
    TClock* clock = timer->GetClock();
    if (TWindowAnim* task = GetAnimTask()) task->SetClock(clock);
    progress_->SetClock(clock);
    icon_->SetClock(clock);
  }
}

void TResourceLoader::OnShowed() {
  const std::weak_ptr<int> alive = AliveToken();
  cWindowExt::OnShowed();
  if (alive.expired()) return;
  if (icon_) icon_->Play(TString("DoAnim"));
  // The manager is given this window as the meter, which is why the destructor has to withdraw it
  // with ForgetMeter.
  cResourceManager::GetInstance()->BeginSwap(sector_, this);
}

bool TResourceLoader::Update() {
  const std::weak_ptr<int> alive = AliveToken();
  cWindowExt::Update();
  if (alive.expired()) return true;
  if (!done_ && Percent() == 100.0f) {
    // Posted without the control commands' instance: the poster keeps
    // working before it is made and after it is gone.
    cControlCommands::HideControl(GetName());
    // The hide is only queued, so more updates can come before it takes effect. Without this flag
    // each of them would post another.
    done_ = true;
    int loaded = 0, total = 0;
    // The count serves the log line alone. A resource that is in the sector but not loaded raises
    // only the total, so the two numbers can differ.
    if (cResourceManager* resources = cResourceManager::FindInstance()) {
      for (const auto& entry : resources->GetTable()) {
        if (!entry.second->IsInSector(sector_)) continue;
        ++total;
        loaded += entry.second->IsLoaded() ? 1 : 0;
      }
    }
    LogPrintf("TResourceLoader %s: sector %d ready, %d of its %d resources loaded", GetName(), sector_,
              loaded, total);
  }
  // From the hide on, the progress picture keeps the last frame OnHiding
  // gave it.
  if (progress_ && GetState() != kHiding && GetState() != kHidden) {
    const double range = static_cast<double>(GetMaximum()) - GetMinimum();
    const double done = static_cast<double>(GetCurrent()) - GetMinimum();
    // Maps the meter's position to a frame. With a range of 0 to 100, a current value of 33 and 20
    // frames, 20 * 33 / 100 is 6.6, truncated to frame 6. An empty range counts as complete
    // instead of dividing by zero.
    const double frame =
        range != 0.0 ? progress_->GetFrameCount() * done / range : progress_->GetFrameCount();
    progress_->SetCurrentFrame(static_cast<int>(std::trunc(frame)));
  }
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  return true;
}

void TResourceLoader::PostDraw() {
  // Checked before the guard is made, so without a renderer no 2D drawing is begun. The guard then
  // spans both draws.
  if (!TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  if (progress_) progress_->Draw(TDrawSpec(), -1);
  if (icon_) icon_->Draw(TDrawSpec(), -1);
}

void TResourceLoader::OnHiding() {
  const std::weak_ptr<int> alive = AliveToken();
  cWindowExt::OnHiding();
  if (alive.expired()) return;
  // Frames count from 0, so the last of 20 is 19.
  if (progress_) progress_->SetCurrentFrame(progress_->GetFrameCount() - 1);
  if (icon_) icon_->Die();
}
