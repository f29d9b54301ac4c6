// Flying images: one textured image flies along a curved path from a start
// point to a target point, leaving a fading trail of copies of itself
// (cFxMoution), and does something when it arrives. They are the garden's
// visual bookkeeping: a coin or a bud flies from the spot of a deal to a
// counter of the interface, and the counter changes when it gets there.
//
//   cFxFlyImage        the garden's: changes one game variable on arrival
//   cFxFlyImageReward  the quest board's: grows or shrinks between two
//                      scales and runs a line of script text on arrival
//   cFxAFlyImage       the laboratory's: credits money or potions and tells
//                      the laboratory (its IFlyImageOwner)
//
// The path is a quadratic Bezier curve S -> C -> T walked at 1200 units per
// second measured along the straight line S -> T. Each image waits out its
// delay invisible, then flies; on arrival it hides and finishes, and its
// registry deletes it at the end of the same frame's update of its kind.
// The change it makes (counter, script, owner) happens in its destructor, so
// it also happens when a screen deletes the flight early.
//
// A caller creates one with new and keeps no pointer.
#pragma once

#include <memory>

#include "engine/core/mat.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/garden/effects/fx_registry.h"

class cSpriteExt;

// The point at parameter t of the quadratic Bezier curve S, C, T:
// (1 - t)^2 S + 2 t (1 - t) C + t^2 T.
TVec2 GetPathPoint(const TVec2& start, const TVec2& control, const TVec2& target, float t);

// The geometry of one flight, shared by the three images.
struct cFlightPath {
  TVec2 start, control, target;
  // Unit direction S -> T (zero when S equals T) and the straight length.
  TVec2 direction;
  float length = 0.0f;
  float travelled = 0.0f;

  // S, T, the direction and the length; the control point is the caller's.
  cFlightPath(const TVec2& s, const TVec2& t);
  // The control point that bows the path sideways by a third of its length:
  // to the direction's left turned by -pi/2 when it points right or
  // straight up or down, by +pi/2 when it points left.
  void BowSideways();
  // The control point that bows the path towards a fixed point.
  void BowTowards(const TVec2& point);
  // travelled / length, or 1 for a flight of length 0 (it has arrived).
  float Parameter() const { return length > 0.0f ? travelled / length : 1.0f; }
  // Moves on by |direction x speed x dt|.
  void Advance(float speed, float dt) { travelled += (direction * speed * dt).Length(); }
  bool Arrived() const { return travelled >= length; }
};

// The laboratory as its flights see it.
class IFlyImageOwner {
 public:
  IFlyImageOwner() = default;
  IFlyImageOwner(const IFlyImageOwner&) = delete;
  IFlyImageOwner& operator=(const IFlyImageOwner&) = delete;

  // A potion flight has landed at the target; its counter (the potion's
  // name, "potion_<n>") has been raised.
  virtual void OnPotionArrived(const TString& potion, const TVec2& target) = 0;
  // The slot of the name shows its potion again.
  virtual void BindSlot(const TString& slotName) = 0;
  // The counters on screen are read again.
  virtual void UpdateDisplays() = 0;

 protected:
  // Flights still in the air forget their owner.
  virtual ~IFlyImageOwner();
};

// What the three images share: the sprite in its holder, the wait before
// the flight, the path and the trail behind.
class cFlyingImage {
 public:
  cFlyingImage(const cFlyingImage&) = delete;
  cFlyingImage& operator=(const cFlyingImage&) = delete;

  void SetAlpha(float alpha);
  void SetRotation(float radians);
  void SetPosition(const TVec2& position);
  void SetScale(float x, float y);

  const cFlightPath& GetPath() const { return path_; }
  const std::shared_ptr<cSpriteExt>& GetSprite() const { return sprite_; }
  const TString& GetTextureName() const { return textureName_; }
  const TVec2& GetCurrentPosition() const { return position_; }
  float GetDelay() const { return delay_; }
  bool IsStarted() const { return started_; }

 protected:
  // The image's sprite on layer, at start and not yet seen; the path's
  // control point is the caller's. The caller enters the holder.
  cFlyingImage(const TString& imageFile, int layer, TVec2 start, TVec2 target, TString startSound,
               TString arrivalSound, float delay, TString holderName, float firstTrail);
  ~cFlyingImage() = default;

  // Counts the delay down: false while it lasts and after the arrival. The
  // first step past it shows the image and plays the start sound.
  bool Flying(float dt);
  // Every period of the flight a fading copy of the image stays behind at
  // the current place, in holder.
  void DropTrail(float dt, float period, float fade, float shrink, const TString& holder, float scale);
  // The point of the path after moving on at speed for dt.
  TVec2 Advance(float speed, float dt);
  // At the end of the path: hides the image and marks it arrived.
  void Arrive() {
    SetAlpha(0.0f);
    arrived_ = true;
  }
  void EnterHolder();
  void LeaveHolder();

  std::shared_ptr<cSpriteExt> sprite_;
  TString holderName_;
  TString textureName_;
  TVec2 position_;
  float rotation_ = 0.0f;
  float trailCountdown_;
  cFlightPath path_;
  TString startSound_, arrivalSound_;
  float delay_;
  bool started_ = false;
  bool arrived_ = false;
};

class cFxFlyImage final : public cFxEntry, public cFlyingImage {
 public:
  static constexpr float kSpeed = 1200.0f;
  static constexpr float kSpin = 10.0f;
  static constexpr float kTrailPeriod = 0.003f;
  static constexpr int kSpriteLayer = 2000;

  // counterOperation: "Add", "Remove" or "SetCount" of amount on the
  // counter (none for the empty name) when the image is deleted. Sounds are
  // names for the audio manager (empty: none).
  cFxFlyImage(TString imageFile, TVec2 start, TVec2 target, TString startSound, TString arrivalSound,
              TString counterName, TString counterOperation, int amount, float delay, TString holderName,
              float endScale);
  ~cFxFlyImage();
  cFxFlyImage(const cFxFlyImage&) = delete;
  cFxFlyImage& operator=(const cFxFlyImage&) = delete;

  void Update(float dt);

  static cFxRegistry<cFxFlyImage>& Registry();
  static void UpdateAll(float dt) { Registry().UpdateAll(dt); }
  static void PurgeFinished() { Registry().PurgeFinished(); }
  static void DeleteAll();
  static std::size_t GetActiveCount() { return Registry().GetActiveCount(); }

  float GetScale() const { return scale_; }
  float GetScaleRate() const { return scaleRate_; }
  const TString& GetCounterName() const { return counterName_; }
  const TString& GetCounterOperation() const { return counterOperation_; }
  int GetAmount() const { return amount_; }

 private:
  TString counterName_, counterOperation_;
  int amount_;
  float scale_ = 1.0f;
  float scaleRate_ = 0.0f;
};

class cFxFlyImageReward final : public cFxEntry, public cFlyingImage {
 public:
  static constexpr float kSpeed = 1200.0f;
  static constexpr float kSpin = 10.0f;
  static constexpr float kTrailPeriod = 0.003f;
  static constexpr int kSpriteLayer = 2000;

  // scriptText runs on the window manager's script when the image is
  // deleted (empty: nothing).
  cFxFlyImageReward(TString imageFile, TVec2 start, TVec2 target, float startScale, float endScale,
                    TString startSound, TString arrivalSound, TString scriptText, float delay,
                    TString holderName);
  ~cFxFlyImageReward();
  cFxFlyImageReward(const cFxFlyImageReward&) = delete;
  cFxFlyImageReward& operator=(const cFxFlyImageReward&) = delete;

  void Update(float dt);

  static cFxRegistry<cFxFlyImageReward>& Registry();
  static void UpdateAll(float dt) { Registry().UpdateAll(dt); }
  static void PurgeFinished() { Registry().PurgeFinished(); }
  static void DeleteAll();
  // 0: no reward image is flying.
  static std::size_t GetActiveCount() { return Registry().GetActiveCount(); }

  float GetCurrentScale() const { return currentScale_; }

 private:
  float startScale_, endScale_, currentScale_;
  TString scriptText_;
};

class cFxAFlyImage final : public cFxEntry, public cFlyingImage {
 public:
  static constexpr float kSpeed = 1200.0f;
  static constexpr float kTrailPeriod = 0.01f;
  static constexpr float kFirstTrail = 0.003f;
  static constexpr int kSpriteLayer = 20;
  // The point every laboratory flight bows towards.
  static constexpr TVec2 kBowPoint{512.0f, 368.0f};

  // owner: the laboratory that made it (not owned; may be null). On
  // deletion: "money" with "Add" credits "money" and "money_total"; a
  // counter whose name contains "potion" always gains the amount and the
  // owner hears of the arrival (the operation names the slot); any other
  // counter takes the operation and the owner updates its displays.
  cFxAFlyImage(IFlyImageOwner* owner, TString imageFile, TVec2 start, TVec2 target, TString counterName,
               TString counterOperation, int amount, float delay, TString startSound, TString arrivalSound,
               TString holderName, float endScale);
  ~cFxAFlyImage();
  cFxAFlyImage(const cFxAFlyImage&) = delete;
  cFxAFlyImage& operator=(const cFxAFlyImage&) = delete;

  void Update(float dt);

  static cFxRegistry<cFxAFlyImage>& Registry();
  static void UpdateAll(float dt) { Registry().UpdateAll(dt); }
  static void PurgeFinished() { Registry().PurgeFinished(); }
  static void DeleteAll();
  static std::size_t GetActiveCount() { return Registry().GetActiveCount(); }
  // Calls f(const cFxAFlyImage&) for every flight in the air, oldest first
  // (the laboratory sums what is still on its way).
  template <class F>
  static void ForEachActive(F&& f) {
    Registry().ForEachActive(f);
  }

  const TString& GetCounterName() const { return counterName_; }
  const TString& GetCounterOperation() const { return counterOperation_; }
  int GetAmount() const { return amount_; }
  IFlyImageOwner* GetOwner() const { return owner_; }
  float GetScale() const { return scale_; }

 private:
  friend class IFlyImageOwner;

  TString counterName_, counterOperation_;
  int amount_;
  IFlyImageOwner* owner_;
  float scale_ = 1.0f;
  float scaleRate_ = 0.0f;
};
