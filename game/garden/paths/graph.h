// Navigation graphs: named points of a garden with two-way links, read from
// XML. Pests walk their shortest paths (with randomly varied link lengths,
// so that walkers take different ways); the ambient butterflies pick points
// by their properties.
//
// Format: a root element "root" with "points" and "links". "points" holds
// "p0", "p1", ... (read up to the first missing number), each with "x" and
// "y" (a missing one reads 0) and an optional child "properties" whose
// attributes are the point's properties. "links" holds elements of any name
// with "p1" and "p2", each naming a point as one character (normally "p")
// and its number; a link naming a point outside the graph is ignored.
//
// A graph holds at most kMaxPoints points: a file with more, or without
// its root element, gives an empty graph (logged), and every search on an
// empty graph answers false.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"

class TXmlNode;

class cGraphPoint {
 public:
  cGraphPoint(int32_t index, TVec2 position) : index_(index), position_(position) {}
  virtual ~cGraphPoint() = default;

  int32_t GetIndex() const { return index_; }
  TVec2 GetPosition() const { return position_; }
  // The indices of the linked points in the order the links were read (a
  // link read twice appears twice; a link to itself twice).
  const std::vector<int32_t>& GetLinks() const { return links_; }
  void AddLink(int32_t index) { links_.push_back(index); }
  // The value; empty when the key is absent.
  TString GetProperty(const TString& key) const;
  void SetProperty(const TString& key, const TString& value) { properties_[key] = value; }
  const std::map<TString, TString, TStringLess>& GetProperties() const { return properties_; }

 private:
  int32_t index_;
  TVec2 position_;
  std::map<TString, TString, TStringLess> properties_;
  std::vector<int32_t> links_;
};

using cGraphFilter = std::map<TString, TString, TStringLess>;

class cGraph {
 public:
  static constexpr uint32_t kMaxPoints = 4096;

  cGraph() = default;
  virtual ~cGraph();
  cGraph(const cGraph&) = delete;
  cGraph& operator=(const cGraph&) = delete;

  // Replaces the whole graph with the one under the node: the element
  // "root" itself, or a node holding it (a document as the resource
  // manager gives it). False (an empty graph, one log line naming the
  // source when given) when there is no root, no point or too many points.
  bool Load(const TXmlNode& node) { return Load(node, TString()); }
  bool Load(const TXmlNode& node, const TString& source);

  // The point with the smallest squared distance (the lowest index among
  // equals); null for an empty graph.
  cGraphPoint* FindNearestPoint(TVec2 position) const;
  // The first point, in index order, whose property equals the value (an
  // absent key reads as empty); null when none.
  cGraphPoint* FindPointByProperty(const TString& key, const TString& value) const;
  // Empties the result, then appends in index order every point matching
  // every pair of the filter (an empty filter matches every point).
  void SelectPoints(const cGraphFilter& filter, std::vector<cGraphPoint*>& result) const;
  // A shortest path from the point nearest to the start to the point
  // nearest to the target, as positions in walking order; the start itself
  // is put in front, and the target at the end, when each lies more than 1
  // from its nearest point. With varied, every link's length is multiplied
  // by a factor drawn from RandRangeFloat(1, 2) (one per link per search,
  // drawn in file order, the same both ways). False, with an empty result,
  // when there is no way (also when both ends have the same nearest point).
  bool FindPath(TVec2 start, TVec2 target, std::list<TVec2>& result, bool varied);
  // The same search into a vector, which keeps its room: a walker that
  // reserves GetPointCount() + 2 positions never makes it grow.
  bool FindPath(TVec2 start, TVec2 target, std::vector<TVec2>& result, bool varied);

  std::size_t GetPointCount() const { return points_.size(); }
  cGraphPoint* GetPoint(std::size_t index) const {
    return index < points_.size() ? points_[index].get() : nullptr;
  }
  // Every accepted link in file order.
  const std::vector<std::pair<uint32_t, uint32_t>>& GetLinkPairs() const { return links_; }
  // The length of the link between two points (0 when they are not linked).
  float GetLinkLength(uint32_t a, uint32_t b) const;

 private:
  void Clear();

  std::vector<std::unique_ptr<cGraphPoint>> points_;
  std::vector<std::pair<uint32_t, uint32_t>> links_;
  // One way per pair of distinct linked points: its length and the weight
  // of the latest search. linkWay_ gives each accepted link its way (-1 for
  // a link of a point to itself); neighbours_ lists each point's ways.
  struct Way {
    float length;
    float weight;
  };
  std::vector<Way> ways_;
  std::vector<int32_t> linkWay_;
  struct Neighbour {
    uint32_t point;
    uint32_t way;
  };
  std::vector<std::vector<Neighbour>> neighbours_;
  // The search table of the latest FindPath.
  std::vector<float> distance_;
  std::vector<int32_t> previous_;
  std::vector<uint32_t> open_;
};

// The graphs by resource name. Graphs live until Destroy: a name loaded
// again gets a new graph, and the old one stays alive (walkers may still
// point into it).
class cGraphManager {
 public:
  // Makes the registry once and, the first time, registers Destroy to run
  // at process exit.
  static cGraphManager* Create();
  // The registry, made when needed.
  static cGraphManager* GetInstance();
  // Frees every graph and the registry.
  static void Destroy();

  ~cGraphManager();
  cGraphManager(const cGraphManager&) = delete;
  cGraphManager& operator=(const cGraphManager&) = delete;

  // A new graph under the name, loaded from the XML resource of that name
  // (a missing or damaged one gives an empty graph).
  cGraph* Load(const TString& name);
  // The graph stored under the name, or null.
  cGraph* Find(const TString& name) const;

 private:
  cGraphManager() = default;

  std::map<TString, std::unique_ptr<cGraph>, TStringLess> graphs_;
  std::vector<std::unique_ptr<cGraph>> replaced_;
};
