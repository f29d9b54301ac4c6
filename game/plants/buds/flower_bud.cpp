#include "game/plants/buds/flower_bud.h"

#include "engine/core/saturate.h"
#include "engine/ui/string_table.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/world/world.h"

namespace {

using garden::kGameClick;
constexpr const char* kCollectHarvest = "CollectHarvest";
using garden::kHintClickMe;
constexpr const char* kHintHarvest = "hint_harvest";
constexpr const char* kHintLastHarvest = "hint_last_harvest";
constexpr const char* kCollected = "bud_collected";
constexpr const char* kCollectedTotal = "bud_collected_total";
constexpr const char* kCapacity = "storage_capacity";

// Blend mode of the highlight and the glow: additive.
constexpr int kAdditive = 2;

TString Value(const cIniFile& ini, const char* section, const char* key) {
  return ini.GetValue(TString(section), TString(key), TString(), TString());
}

TString Value(const cIniFile& ini, const TString& section, const char* key) {
  return ini.GetValue(section, TString(key), TString(), TString());
}

// Asked at every update of a ripe bud: the names are made once.
bool StorageHasRoom() {
  static const TString& collected = *new TString(kCollected);
  static const TString& capacity = *new TString(kCapacity);
  return garden::Count(collected) < garden::Count(capacity);
}

}  // namespace

cGameClassId cBudProduct::TypeId() {
  static const char token = 0;
  return &token;
}

cBudProduct::cBudProduct(const cIniFile& ini, const TString& section, const TString& actionCounter)
    : actionCounter_(actionCounter) {
  Register();

  productName_ = Value(ini, section, "product_name");
  productKey_ = Value(ini, section, "product_key");
  const TString destinationIni = Value(ini, "BUD_DESTINATION", "ini_name");
  if (!destinationIni.IsEmpty())
    destination_ =
        ParseVec2(Value(cResourceManager::GetInstance()->GetIniFile(destinationIni), "GRAPHICS", "position"));

  textureName_ = Value(ini, section, "tex_normal");
  main_ = cSpriteExt::CreateTextured(kMainLayer, textureName_);
  main_->SetVisible(false);

  highlight_ = cSpriteExt::CreateTextured(kHighlightLayer, Value(ini, section, "tex_highlight"));
  highlight_->SetVisible(false);
  highlight_->SetAlpha(0.5f);
  highlight_->SetBlendMode(kAdditive);
  main_->AddChild(highlight_);

  const TString glow = Value(ini, "GRAPHICS", "tex_glow");
  if (!glow.IsEmpty()) {
    glow_ = cSpriteExt::CreateTextured(kGlowLayer, glow);
    glow_->SetVisible(false);
    glow_->SetBlendMode(kAdditive);
    main_->AddChild(glow_);
  }

  const TString script = Value(ini, "FX_GROWN", "script");
  if (!script.IsEmpty()) {
    effectLayer_ = GetIniLayer(ini, TString("FX_GROWN"), TString("layer"));
    effectOffset_ = ParseVec2(Value(ini, "FX_GROWN", "position"));
    grown_ = TFxSprite::Create(kMainLayer + effectLayer_, script, TString());
    grown_->locus.value = effectOffset_ + PointToVec2(GetPosition());
    grown_->locusPinned = true;
    grown_->Deactivate();
  }

  curveFile_ = Value(ini, section, "curve_set_name");
  cHitPolygon polygon;
  ReadHitPolygonSection(ini, Value(ini, section, "rect"), polygon);
  SetHitPolygon(polygon);

  if (std::shared_ptr<cSpriteHolder> holder = garden::Layer("objects")) {
    holder->AddSprite(main_);
    if (grown_) holder->AddSprite(grown_);
    holder_ = holder;
  }
}

cBudProduct::~cBudProduct() {
  Unregister();
  if (std::shared_ptr<cSpriteHolder> holder = holder_.lock()) {
    holder->RemoveSprite(main_);
    if (grown_) holder->RemoveSprite(grown_);
  }
}

void cBudProduct::Ripen() {
  AddActionTag(TString(kGameClick));
  AddActionTag(TString(kCollectHarvest));
  ripe_ = true;
  main_->SetVisible(true);
  main_->StartCurve(curveFile_, TString(), false, false);
  main_->UpdateCurve(0.0f);
  main_->SetCurveInfinite();
  if (glow_) glow_->SetVisible(true);
  if (grown_) grown_->Activate();
  if (garden::Count(kHintHarvest) == 0) {
    hintPending_ = true;
    hintDelay_ = kHintDelay;
  }
  garden::PlaySound(TString("audio/sfx/game/fruit_appears.ogg"));
}

void cBudProduct::Hide() {
  ripe_ = false;
  main_->SetVisible(false);
  highlight_->SetVisible(false);
  if (glow_) glow_->SetVisible(false);
  if (grown_) grown_->Deactivate();
}

void cBudProduct::Update(float seconds) {
  main_->UpdateCurve(seconds);
  // The curve's own turn (none without a rotation curve) plus the place's
  // angle: the angle is added to what the curve gives this frame, never to
  // last frame's sum, so a bud without a rotation curve stands still.
  float curveRotation = 0.0f;
  if (const cBezierDrawParams* animation = main_->GetAnimation()) animation->GetRotation(curveRotation);
  main_->SetRotation(curveRotation + angle_);

  if (hintPending_) {
    if (hintDelay_ > 0.0f) hintDelay_ -= seconds;
    if (hintDelay_ <= 0.0f) {
      hintPending_ = false;
      if (garden::Count(kHintHarvest) == 0) ShowHarvestHint(kHintHarvest);
    }
  }
  static const TString& lastHarvest = *new TString(kHintLastHarvest);  // asked every update: made once
  if (garden::Count(lastHarvest) == 0) ShowHarvestHint(kHintLastHarvest);
}

void cBudProduct::ShowHarvestHint(const char* hint) {
  AddActionTag(TString(kHintClickMe));
  // The card stays with this bud while it hangs ripe, its arrow beside it.
  if (cHintManager* hints = cHintManager::FindInstance())
    hints->ForceGardenHint(TString(hint), cHintSubject::Of(
                                              *this, [this] { return IsRipe(); }, TPoint(5, 0), 90.0f));
}

void cBudProduct::PlaceAt(const TPoint& position, int layer) {
  SetPosition(position);
  main_->SetPositionPoint(position);
  std::shared_ptr<cSpriteHolder> holder = holder_.lock();
  if (holder) holder->SetSpriteLayer(main_, layer);
  if (grown_) {
    grown_->locus.value = effectOffset_ + PointToVec2(position);
    if (holder) holder->SetSpriteLayer(grown_, SaturatedSum(effectLayer_, layer));
  }
  SetPriority(layer);
}

void cBudProduct::SetFlip(bool on) {
  if (on)
    main_->SetHFlip();
  else
    main_->ClearHFlip();
}

void cBudProduct::OnAction(const TString& actionName, int event) {
  const bool answers = !hintPending_ && (actionName == kGameClick ||
                                         (actionName == kHintClickMe && HasActionTag(TString(kHintClickMe))));
  if (answers) {
    switch (event) {
      case 4:
        highlight_->SetVisible(true);
        ShowHand(true);
        garden::SetActionCursor(TString("basket0"));
        break;
      case 5:
        highlight_->SetVisible(false);
        garden::SetActionCursor(TString());
        break;
      case 2: garden::PlainCursor(*this); break;
      case 3: {
        garden::SetActionCursor("basket1");
        if (StorageHasRoom())
          garden::PlaySound(TString::Format("audio/sfx/game/player_harvest_fruit%d.ogg", RandRange(1, 5)));
        // The might broadcast needs the position after Collect, which may
        // not delete the bud; nothing of this object is used after it but
        // its position, taken first.
        const TVec2 at = PointToVec2(GetPosition());
        Collect();
        cCursorManager* cursor = cCursorManager::FindInstance();
        if (cursor && cursor->IsMightActive())
          if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
            objects->BroadcastAction(new cActCollectHarvest(at, kMightRadius));
        return;
      }
      default: return;
    }
  } else if (actionName == kCollectHarvest) {
    Collect();
  } else {
    return;
  }
  DropTagsIfHidden();
}

void cBudProduct::DropTagsIfHidden() {
  if (main_->IsVisible()) return;
  RemoveActionTag(TString(kGameClick));
  RemoveActionTag(TString(kHintClickMe));
  RemoveActionTag(TString(kCollectHarvest));
}

void cBudProduct::Collect() {
  RemoveActionTag(TString(kCollectHarvest));
  cContextManager* vars = cContextManager::GetInstance();
  const TPoint at = GetPosition();
  if (vars && StorageHasRoom()) {
    // A harvest is the harvest cards' lesson: done from now on.
    for (const char* hint : {kHintHarvest, kHintLastHarvest}) {
      if (vars->GetCount(TString(hint)) >= 2) continue;
      garden::PlainCursor(*this);
      RemoveActionTag(TString(kHintClickMe));
      RemoveActionTag(TString(kGameClick));
      vars->SetItemCount(TString(hint), 2);
    }
    // A section without a product key (or a plant without a counter) has
    // no variable of its own to count in.
    if (!productKey_.IsEmpty()) vars->SupplyItem(productKey_, 1);
    vars->SupplyItem(TString(kCollected), 1);
    vars->SupplyItem(TString(kCollectedTotal), 1);
    if (!actionCounter_.IsEmpty() && vars->GetCount(actionCounter_) > 0) vars->RemoveItem(actionCounter_, 1);
    Hide();
    TStringTable* strings = GetStringTable();
    const TString name = strings ? strings->GetString(productName_) : productName_;
    new cFxFlyText(at, name, TString::Format("bud_%d", RandRange(1, 4)));
    // The bud's own picture (its texture resource) flies to the storage.
    new cFxFlyImage(textureName_, PointToVec2(at), destination_, TString(), TString(), TString(), TString(),
                    0, 0.0f, TString("effect"), 0.5f);
    return;
  }
  // No room: the bud says so where it hangs and stays as it was, ripe and
  // pressable (by a press or a harvest power), so that once the player has
  // made room a press brings it in.
  TStringTable* strings = GetStringTable();
  new cFxFlyText(at, strings ? strings->GetString(TString("storage_full")) : TString("storage_full"),
                 TString());
  if (ripe_) AddActionTag(TString(kCollectHarvest));
}
