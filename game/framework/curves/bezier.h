// Curves: cubic Bezier splines through key points, sampled once when read
// and evaluated by table look-up, and the curve files that hold them.
//
// A curve maps an input (usually seconds) to a value. Its key points, with
// an incoming and an outgoing handle each, are sampled at 50 points per
// input unit (evenly in the curve parameter of each segment) into a table
// whose inputs never decrease; evaluation is a binary search and a linear
// interpolation in that table. Left of the first and right of the last
// sample the curve continues by an extension mode per side, and every value
// is clamped to the curve's minimum and maximum.
//
// Curve file:
//   <Curves>
//     <Curve name="x" min_value="0" max_value="255" left_extension="Constant"
//            right_extension="Loop" point_count="2">
//       <Point1 position="0,0" left_anchor="0,0" right_anchor="0.3,0"/>
//       <Point2 position="1,255" left_anchor="-0.3,0" right_anchor="0,0"/>
//     </Curve>
//     <Folder name="menu"> ...curves and folders... </Folder>
//   </Curves>
// Any element whose name contains "Curve" is a curve and any whose name
// contains "Folder" a folder; a curve's full name is its folders' names and
// its own joined by ".".
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"

class TXmlNode;

// Extension modes, by number.
enum : int {
  kCurveConstant = 0,      // the end point's value
  kCurveLinear = 1,        // the line through the two end samples
  kCurveLoop = 2,          // the curve repeated with the period of its input span
  kCurvePingPong = 3,      // repeated forwards and backwards in turn
  kCurveRelativeLoop = 4,  // repeated, each repetition shifted by the value span
};
// The mode of a name ("Constant", "Linear", "Loop", "PingPong",
// "RelativeLoop"), or -1 for any other text.
int CurveModeFromName(const TString& name);
// The name of a mode, or null outside 0 to 4.
const char* CurveModeName(int mode);

class cBezierFunction {
 public:
  static constexpr float kSamplesPerUnit = 50.0f;
  // Tables of more samples than this are sampled coarser (logged).
  static constexpr long long kMaxSamples = 1 << 20;

  // Reads and samples one curve element. Missing attributes take their
  // defaults: minimum and maximum -1e10 and 1e10, modes Constant, no points.
  // A curve that would take more than maxSamples samples is sampled coarser
  // (every segment keeps at least its start).
  explicit cBezierFunction(TXmlNode& element, long long maxSamples = kMaxSamples);
  virtual ~cBezierFunction() = default;

  // The value at the input, clamped to the minimum and maximum. Allocates
  // nothing; a finite input never gives NaN.
  float Evaluate(float input) const;
  // Linear interpolation in the table (at least two samples).
  float Sample(float input) const;

  float GetStart() const { return first_.x; }
  float GetEnd() const { return last_.x; }
  const TVec2& GetFirst() const { return first_; }
  const TVec2& GetLast() const { return last_; }
  const TVec2& GetSpan() const { return span_; }
  float GetMinimum() const { return minimum_; }
  float GetMaximum() const { return maximum_; }
  int GetLeftMode() const { return leftMode_; }
  int GetRightMode() const { return rightMode_; }
  float GetLeftSlope() const { return leftSlope_; }
  float GetRightSlope() const { return rightSlope_; }
  const std::vector<TVec2>& GetSamples() const { return samples_; }

 private:
  struct Key {
    TVec2 position;
    TVec2 leftAnchor;
    TVec2 rightAnchor;
  };
  void BuildSamples(const std::vector<Key>& keys, const TString& name, long long maxSamples);
  float Extend(int mode, float input, bool left) const;

  std::vector<TVec2> samples_;
  float minimum_ = -1e10f;
  float maximum_ = 1e10f;
  TVec2 first_;
  TVec2 last_;
  TVec2 span_ = TVec2(1.0f, 0.0f);
  int leftMode_ = kCurveConstant;
  int rightMode_ = kCurveConstant;
  float leftSlope_ = 0.0f;
  float rightSlope_ = 0.0f;
};

class cBezierFunctionSet {
 public:
  // Samples of all the set's curves together; later curves are sampled
  // coarser once they are spent.
  static constexpr long long kMaxSetSamples = 4LL << 20;

  using CurveMap = std::map<TString, std::unique_ptr<cBezierFunction>, TStringLess>;

  // An empty set.
  cBezierFunctionSet() = default;
  // The curves of a parsed document's "Curves" element (none without one).
  explicit cBezierFunctionSet(TXmlNode& document);
  virtual ~cBezierFunctionSet() = default;

  cBezierFunctionSet(const cBezierFunctionSet&) = delete;
  cBezierFunctionSet& operator=(const cBezierFunctionSet&) = delete;

  // Exact, case-sensitive look-up of a full name; null when absent.
  const cBezierFunction* FindCurve(const TString& fullName) const;
  // The end of the curve whose full name is the given name in lower case,
  // or the set's end when there is none.
  float GetCurveEnd(TString name) const;

  // The smallest start and the largest end of the curves (100000 and
  // -100000 for an empty set).
  float GetStart() const { return start_; }
  float GetEnd() const { return end_; }
  const CurveMap& Curves() const { return curves_; }

 private:
  // Curves directly under the element (the first of a full name wins).
  void ReadCurves(TXmlNode& element, const TString& prefix);
  // Folders under the element, depth first: a folder's sub-folders before
  // its own curves.
  void ReadFolders(TXmlNode& element, const TString& prefix);

  float start_ = 100000.0f;
  float end_ = -100000.0f;
  CurveMap curves_;
  long long samplesLeft_ = kMaxSetSamples;
};
