/*
 * Turns key points read from XML into a table of samples and answers evaluations from it. The
 * cBezierFunction constructor reads the attributes and collects the keys, BuildSamples fills the
 * table and derives ends, span and slopes, and Evaluate picks Sample inside the table or Extend
 * outside it before clamping. A set reads the curves directly under its root before those in
 * folders, and they all draw on one budget in samplesLeft_, so reading order decides both which
 * duplicate name is kept and which curves are sampled coarser.
 */
#include "game/framework/curves/bezier.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/files/xml.h"
#include "game/framework/data/parsers.h"

namespace {

// The order must match the kCurve numbers, because CurveModeFromName returns the index as the
// mode.
constexpr const char* kModeNames[] = {"Constant", "Linear", "Loop", "PingPong", "RelativeLoop"};
constexpr int kModeCount = 5;

// Replaces NaN and infinity by 0, so that the comparisons on stored limits and key positions keep
// their meaning.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
TVec2 Finite(TVec2 v) { return TVec2(Finite(v.x), Finite(v.y)); }

// Value change per input unit from a to b; 0 when both share their input.
float Slope(const TVec2& a, const TVec2& b) {
  const TVec2 d = b - a;
  return d.x == 0.0f ? 0.0f : d.y / d.x;
}

// The number n of a "Point<n>" element name (digits without a leading
// zero), or 0 for any other name or a number above limit.
long long PointNumber(const TString& name, long long limit) {
  const char* text = name.CStr();
  if (std::strncmp(text, "Point", 5) != 0) return 0;
  text += 5;
  if (*text < '1' || *text > '9') return 0;
  long long n = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return 0;
    n = n * 10 + (*text - '0');
    // Stopping at the first excess keeps n from overflowing on a long run of digits. With limit
    // 12, "Point123" goes through 1 and 12, and is refused at 123.
    if (n > limit) return 0;
  }
  return n;
}

}  // namespace

int CurveModeFromName(const TString& name) {
  for (int mode = 0; mode < kModeCount; ++mode)
    if (name == kModeNames[mode]) return mode;
  return -1;
}

const char* CurveModeName(int mode) { return mode >= 0 && mode < kModeCount ? kModeNames[mode] : nullptr; }

cBezierFunction::cBezierFunction(TXmlNode& element, long long maxSamples) {
  const TString name = element.GetAttribute("name");
  const TString minimum = element.GetAttribute("min_value");
  if (!minimum.IsEmpty()) minimum_ = Finite(minimum.ToFloat());
  const TString maximum = element.GetAttribute("max_value");
  if (!maximum.IsEmpty()) maximum_ = Finite(maximum.ToFloat());

  auto readMode = [&](const char* attribute, int& mode) {
    const TString text = element.GetAttribute(attribute);
    if (text.IsEmpty()) return;
    mode = CurveModeFromName(text);
    if (mode < 0) {
      LogPrintf("Curve \"%s\": unknown %s \"%s\"; Constant is used", name, attribute, text);
      mode = kCurveConstant;
    }
  };
  readMode("left_extension", leftMode_);
  readMode("right_extension", rightMode_);

  // The key points Point1 .. Point<point_count>; a count beyond the
  // elements present cannot name more points than the element has children.
  long long count = element.GetAttribute("point_count").ToInt();
  if (count < 0) count = 0;
  std::vector<TXmlNode*> children;
  {
    TString childName;
    TXmlNode* child = nullptr;
    element.ResetChildIterator();
    while (element.NextChild(childName, child)) children.push_back(child);
  }
  const long long limit = std::min<long long>(count, static_cast<long long>(children.size()));
  // Sized by the children present, so a huge point_count costs no memory. Slot 0 stays unused, as
  // names start at Point1.
  std::vector<TXmlNode*> points(static_cast<std::size_t>(limit + 1), nullptr);
  for (TXmlNode* child : children) {
    const long long n = PointNumber(child->GetName(), limit);
    // The first element with a given number wins. The slots also put the keys in numeric order,
    // whatever their order in the document.
    if (n > 0 && points[static_cast<std::size_t>(n)] == nullptr) points[static_cast<std::size_t>(n)] = child;
  }
  std::vector<Key> keys;
  for (long long i = 1; i <= limit; ++i) {
    TXmlNode* point = points[static_cast<std::size_t>(i)];
    if (point == nullptr) continue;
    keys.push_back(Key{Finite(ParseVec2(point->GetAttribute("position"))),
                       Finite(ParseVec2(point->GetAttribute("left_anchor"))),
                       Finite(ParseVec2(point->GetAttribute("right_anchor")))});
  }
  if (static_cast<long long>(keys.size()) != count)
    LogPrintf("Curve \"%s\": point_count %lld but %d of those points present; the missing ones are skipped",
              name, count, static_cast<int>(keys.size()));

  if (keys.size() >= 2) BuildSamples(keys, name, std::clamp<long long>(maxSamples, 0, kMaxSamples));
  if (samples_.size() >= 2) return;

  // No point: one sample (0, 0). One point, or points that collapse to one
  // sample: that point everywhere.
  samples_.assign(1, keys.empty() ? TVec2() : keys.back().position);
  // With fewer than two samples Evaluate answers first_.y, and BuildSamples returns before setting
  // the ends, so they are set here.
  if (!keys.empty()) first_ = last_ = samples_[0];
  leftMode_ = rightMode_ = kCurveConstant;
}

// Gives each segment a sample count by its input width, then evaluates its cubic at t = k / count.
// t never reaches 1, since a segment's end is the next one's start or the closing key. A segment
// 0.5 units wide gets 0.5 * 50 = 25 samples, at t = 0, 0.04 and so on up to 0.96.
void cBezierFunction::BuildSamples(const std::vector<Key>& keys, const TString& name, long long maxSamples) {
  const std::size_t segments = keys.size() - 1;
  std::vector<long long> counts(segments, 0);
  long long total = 0;
  double asked = 0.0;
  for (std::size_t i = 0; i < segments; ++i) {
    const float dx = keys[i + 1].position.x - keys[i].position.x;
    // Compared with the cap while still a float, because converting a value too large for long
    // long is undefined.
    const float c = std::ceil(dx * kSamplesPerUnit);
    // A segment that runs backwards (or not at all) contributes nothing.
    counts[i] =
        c > 0.0f ? (c >= static_cast<float>(kMaxSamples) ? kMaxSamples : static_cast<long long>(c)) : 0;
    total += counts[i];
    if (c > 0.0f) asked += static_cast<double>(c);
  }
  if (total > maxSamples) {
    // Segments of 150 and 50 samples with a maximum of 100 give scale 0.5, so they get 75 and 25.
    // The minimum of 1 leaves a forward segment its start even when the budget is 0.
    const double scale = static_cast<double>(maxSamples) / static_cast<double>(total);
    for (long long& c : counts)
      if (c > 0) c = std::max<long long>(1, static_cast<long long>(static_cast<double>(c) * scale));
    LogPrintf("Curve \"%s\": %.0f samples asked; sampled coarser to at most %lld", name, asked, maxSamples);
    total = 0;
    for (long long c : counts) total += c;
  }

  samples_.clear();
  samples_.reserve(static_cast<std::size_t>(total) + 2);
  for (std::size_t i = 0; i < segments; ++i) {
    const long long count = counts[i];
    if (count == 0) continue;
    const TVec2 p0 = keys[i].position;
    // Anchors are offsets from their own key, not absolute points. Keys (0, 0) and (1, 255) with
    // anchors (0.3, 0) and (-0.3, 0) give p1 = (0.3, 0) and p2 = (0.7, 255).
    const TVec2 p1 = p0 + keys[i].rightAnchor;
    const TVec2 p3 = keys[i + 1].position;
    const TVec2 p2 = p3 + keys[i + 1].leftAnchor;
    const float n = static_cast<float>(count);
    for (long long k = 0; k < count; ++k) {
      const float t = static_cast<float>(k) / n;
      const float w = 1.0f - t;
      const float b0 = w * w * w;
      const float b1 = 3.0f * w * w * t;
      const float b2 = 3.0f * w * t * t;
      const float b3 = t * t * t;
      const TVec2 b(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                    b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y);
      // Extreme handles can overflow the sums, and a non-finite input would break the order that
      // Sample searches by.
      if (!std::isfinite(b.x) || !std::isfinite(b.y)) continue;
      // Inputs never decrease and never pass the segment's end, however the
      // handles bend the curve.
      if (samples_.empty() || (samples_.back().x <= b.x && b.x <= p3.x)) samples_.push_back(b);
    }
  }
  // The curve ends exactly at its last key point; samples right of it (left
  // there by a point that lies left of its predecessor) go first.
  const TVec2 end = keys.back().position;
  while (!samples_.empty() && samples_.back().x > end.x) samples_.pop_back();
  samples_.push_back(end);
  if (samples_.size() < 2) return;

  first_ = samples_.front();
  last_ = samples_.back();
  span_ = last_ - first_;
  leftSlope_ = Slope(samples_[0], samples_[1]);
  rightSlope_ = Slope(samples_[samples_.size() - 2], samples_.back());
  // The repeating modes need an input span to repeat.
  if (!(span_.x > 0.0f)) {
    if (leftMode_ >= kCurveLoop) leftMode_ = kCurveConstant;
    if (rightMode_ >= kCurveLoop) rightMode_ = kCurveConstant;
  }
}

// Narrows lo and hi to neighbours by halving. With samples at inputs 0, 1 and 2 and input 1.5, mid
// is 1 and lo moves there, so the result lies halfway between the values at 1 and 2.
float cBezierFunction::Sample(float input) const {
  std::size_t lo = 0;
  std::size_t hi = samples_.size() - 1;
  while (lo + 1 < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (input >= samples_[mid].x)
      lo = mid;
    else
      hi = mid;
  }
  const TVec2& a = samples_[lo];
  const TVec2& b = samples_[hi];
  // Two samples may share an input; dividing by their distance would be a division by zero.
  if (b.x == a.x) return a.y;
  return a.y + (input - a.x) / (b.x - a.x) * (b.y - a.y);
}

// Evaluate calls this only at or beyond the matching end, so d is at least one span and the
// remainders are not negative. The helper at turns an offset back into a table input, which lets
// both sides share the formulas.
float cBezierFunction::Extend(int mode, float input, bool left) const {
  // Distance from the far end (left) or from the start (right).
  const float d = left ? last_.x - input : input - first_.x;
  auto at = [&](float offset) { return left ? Sample(last_.x - offset) : Sample(first_.x + offset); };
  switch (mode) {
    case kCurveConstant: return left ? first_.y : last_.y;
    case kCurveLinear:
      return left ? first_.y + (input - first_.x) * leftSlope_ : last_.y + (input - last_.x) * rightSlope_;
    case kCurveLoop: return at(std::fmod(d, span_.x));
    case kCurvePingPong: {
      const float r = std::fmod(d, 2.0f * span_.x);
      // Folds the double span into a rise and a fall. With span 2, d = 2, 3 and 4 give offsets 2,
      // 1 and 0, so the value does not jump at the turns.
      return at(span_.x - std::fabs(r - span_.x));
    }
    case kCurveRelativeLoop: {
      // m counts the whole spans passed. For a curve from (0, 0) to (2, 10), input 5 gives m = 2
      // and the value at 1 plus 20; input -1 gives d = 3, m = 1 and the value at 1 minus 10.
      const float m = std::floor(d / span_.x);
      const float v = at(std::fmod(d, span_.x));
      return left ? v - m * span_.y : v + m * span_.y;
    }
    default: return 0.0f;
  }
}

// The end inputs themselves go through Extend. With right mode Loop, an input exactly at the end
// has remainder 0 and so takes the value at the start.
float cBezierFunction::Evaluate(float input) const {
  float v;
  if (samples_.size() < 2)
    v = first_.y;
  else if (input <= first_.x)
    v = Extend(leftMode_, input, true);
  else if (input >= last_.x)
    v = Extend(rightMode_, input, false);
  else
    v = Sample(input);
  // Arithmetic on extreme coordinates can overflow into NaN: the nearer
  // end's value stands in.
  if (std::isnan(v)) v = input <= first_.x ? first_.y : last_.y;
  // Clamping comes last, so it also bounds Linear and RelativeLoop, which can grow without limit
  // outside the table.
  if (v < minimum_) return minimum_;
  if (v > maximum_) return maximum_;
  return v;
}

cBezierFunctionSet::cBezierFunctionSet(TXmlNode& document) {
  TXmlNode* root = document.FindChild("Curves");
  if (root == nullptr) return;
  ReadCurves(*root, TString());
  ReadFolders(*root, TString());
  for (const auto& entry : curves_) {
    start_ = std::min(start_, entry.second->GetStart());
    end_ = std::max(end_, entry.second->GetEnd());
  }
}

void cBezierFunctionSet::ReadCurves(TXmlNode& element, const TString& prefix) {
  TString name;
  TXmlNode* child = nullptr;
  element.ResetChildIterator();
  while (element.NextChild(name, child)) {
    if (name.Find("Curve") < 0) continue;
    const TString fullName = prefix + child->GetAttribute("name");
    // Tested before sampling, so a skipped duplicate uses none of the budget.
    if (curves_.count(fullName)) continue;
    auto curve =
        std::make_unique<cBezierFunction>(*child, std::min(samplesLeft_, cBezierFunction::kMaxSamples));
    // Charges the samples really stored. A curve keeps at least one even when nothing is left,
    // hence the floor at 0.
    samplesLeft_ = std::max<long long>(0, samplesLeft_ - static_cast<long long>(curve->GetSamples().size()));
    curves_.emplace(fullName, std::move(curve));
  }
}

void cBezierFunctionSet::ReadFolders(TXmlNode& element, const TString& prefix) {
  // Collected first: reading a folder walks its own children.
  std::vector<TXmlNode*> folders;
  TString name;
  TXmlNode* child = nullptr;
  element.ResetChildIterator();
  while (element.NextChild(name, child))
    if (name.Find("Folder") >= 0) folders.push_back(child);
  for (TXmlNode* folder : folders) {
    // The prefix carries its trailing dot down, so a curve "x" in folder "title" inside "menu"
    // becomes "menu.title.x".
    const TString folderPrefix = prefix + folder->GetAttribute("name") + ".";
    ReadFolders(*folder, folderPrefix);
    ReadCurves(*folder, folderPrefix);
  }
}

const cBezierFunction* cBezierFunctionSet::FindCurve(const TString& fullName) const {
  auto found = curves_.find(fullName);
  return found == curves_.end() ? nullptr : found->second.get();
}

float cBezierFunctionSet::GetCurveEnd(TString name) const {
  name.MakeLower();
  const cBezierFunction* curve = FindCurve(name);
  return curve ? curve->GetEnd() : end_;
}
