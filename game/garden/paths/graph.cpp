/*
 * Builds point-and-link graphs from XML and finds the nearest point, points by property and the
 * lightest path between two positions. Loading gives points their numbers as indexes and folds
 * links between the same two points into one way, which both ends' neighbour lists refer to by
 * index. A path search reweighs those ways, then runs Dijkstra's algorithm from the goal back to
 * the start. It works in buffers kept in the graph, so searches on one graph must not overlap. The
 * registry at the end owns the loaded graphs by name and hands out plain pointers to them.
 */
#include "game/garden/paths/graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/files/xml.h"
#include "game/framework/data/random_range.h"
#include "game/framework/resources/resource_manager.h"

namespace {

// The distance the search starts every point at.
constexpr float kFar = 1000000.0f;

float SquaredDistance(TVec2 a, TVec2 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// "p<n>" with n written without leading zeros, as the points are named;
// -1 for any other name (and for numbers beyond the limit).
int64_t PointNumber(const TString& name, int64_t limit) {
  // The single-zero test lets "p0" through but rejects "p07", so two spellings cannot claim one
  // number. The limit is checked after each digit, which stops a long name before it could
  // overflow.
  const char* p = name.CStr();
  if (p[0] != 'p' || p[1] < '0' || p[1] > '9' || (p[1] == '0' && p[2] != '\0')) return -1;
  int64_t n = 0;
  for (++p; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
    if (n > limit) return -1;
  }
  return n;
}

// A link end: the value without its first character, as a decimal number
// (leading blanks and a sign allowed, up to the first other character;
// none gives 0). -1 for a negative number.
int64_t LinkEnd(const TString& value) {
  // An empty value has no first character to skip, so it returns before the pointer is moved past
  // the end. Otherwise "p12" gives 12.
  if (value.Length() == 0) return 0;
  const int n = TString(value.CStr() + 1).ToInt();
  return n < 0 ? -1 : n;
}

}  // namespace

// ---- points -----------------------------------------------------------------------

TString cGraphPoint::GetProperty(const TString& key) const {
  // An absent key reads as an empty string, so callers cannot tell it from a property set to
  // empty.
  auto it = properties_.find(key);
  return it == properties_.end() ? TString() : it->second;
}

// ---- loading ----------------------------------------------------------------------

cGraph::~cGraph() { Clear(); }

// These containers refer to one another by index, so they are emptied together. The points are
// owned here, and pointers to them from earlier queries end with this call.
void cGraph::Clear() {
  points_.clear();
  links_.clear();
  ways_.clear();
  linkWay_.clear();
  neighbours_.clear();
  distance_.clear();
  previous_.clear();
  open_.clear();
}

// Replaces whatever the graph held, even when loading fails. A false return leaves it without
// points, and the queries then give null, false or an empty result.
bool cGraph::Load(const TXmlNode& node, const TString& source) {
  Clear();
  auto fail = [&source](const TString& why) {
    if (source.Length() != 0)
      LogPrintf("graph \"%s\": %s; it is empty and no search on it finds a way", source, why);
    else
      LogPrintf("graph: %s; it is empty and no search on it finds a way", why);
    return false;
  };
  const TXmlNode* root = node.GetName() == "root" ? &node : node.FindChild("root");
  if (!root) return fail(TString("no \"root\" element (missing or damaged file)"));
  // Iterating uses the node's own cursor; the document itself is not changed.
  auto* points = const_cast<TXmlNode*>(root->FindChild("points"));
  // Elements are gathered by number first, because their order in the file need not follow the
  // numbering and a point's index must equal its number.
  std::vector<const TXmlNode*> byNumber;
  if (points) {
    TString name;
    TXmlNode* child = nullptr;
    points->ResetChildIterator();
    while (points->NextChild(name, child)) {
      const int64_t n = PointNumber(name, kMaxPoints);
      if (n < 0) continue;
      if (static_cast<std::size_t>(n) >= byNumber.size())
        byNumber.resize(static_cast<std::size_t>(n) + 1, nullptr);
      // The first element with a given number wins; later duplicates are ignored.
      if (!byNumber[static_cast<std::size_t>(n)]) byNumber[static_cast<std::size_t>(n)] = child;
    }
  }
  // Only the unbroken run from p0 is kept. With p0, p1 and p3 the count is 2: p3 is dropped, and
  // links naming it are skipped below because 3 is not less than 2.
  std::size_t count = 0;
  while (count < byNumber.size() && byNumber[count]) ++count;
  // PointNumber accepts the limit itself, so a full run can be one longer than allowed, and this
  // check catches it.
  if (count > kMaxPoints) return fail(TString::Format("more than %u points", kMaxPoints));
  for (std::size_t i = 0; i < count; ++i) {
    auto* element = const_cast<TXmlNode*>(byNumber[i]);
    const TVec2 position(element->GetAttribute("x").ToFloat(), element->GetAttribute("y").ToFloat());
    auto point = std::make_unique<cGraphPoint>(static_cast<int32_t>(i), position);
    if (auto* properties = element->FindChild("properties")) {
      TString key, value;
      properties->ResetAttributeIterator();
      while (properties->NextAttribute(key, value))
        if (key.Length() != 0) point->SetProperty(key, value);
    }
    points_.push_back(std::move(point));
  }
  const uint32_t n = static_cast<uint32_t>(points_.size());
  neighbours_.resize(n);
  distance_.assign(n, kFar);
  previous_.assign(n, -1);
  // A point is in the open list at most once, so this capacity is enough for a search without
  // reallocating.
  open_.reserve(n);

  std::unordered_map<uint64_t, uint32_t> wayOf;
  if (auto* links = const_cast<TXmlNode*>(root->FindChild("links"))) {
    TString name;
    TXmlNode* child = nullptr;
    links->ResetChildIterator();
    while (links->NextChild(name, child)) {
      const int64_t a = LinkEnd(child->GetAttribute("p1"));
      const int64_t b = LinkEnd(child->GetAttribute("p2"));
      if (a < 0 || b < 0 || a >= n || b >= n) continue;
      const auto pa = static_cast<uint32_t>(a), pb = static_cast<uint32_t>(b);
      points_[pa]->AddLink(static_cast<int32_t>(pb));
      points_[pb]->AddLink(static_cast<int32_t>(pa));
      // links_ and linkWay_ grow in step: entry k of linkWay_ is the way of link k, or -1 for a
      // link from a point to itself.
      links_.emplace_back(pa, pb);
      if (pa == pb) {
        // Length 0: never a way.
        linkWay_.push_back(-1);
        continue;
      }
      // The smaller index goes in the high half, so direction does not matter: 3 to 7 and 7 to 3
      // both give 3 * 2^32 + 7. A repeated link finds the existing way and adds no second
      // neighbour entry.
      const uint64_t key = (uint64_t{std::min(pa, pb)} << 32) | std::max(pa, pb);
      auto [it, added] = wayOf.emplace(key, static_cast<uint32_t>(ways_.size()));
      if (added) {
        const TVec2 from = points_[pa]->GetPosition(), to = points_[pb]->GetPosition();
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        ways_.push_back(Way{length, 0.0f});
        neighbours_[pa].push_back(Neighbour{pb, it->second});
        neighbours_[pb].push_back(Neighbour{pa, it->second});
      }
      linkWay_.push_back(static_cast<int32_t>(it->second));
    }
  }
  // Relaxing in index order is the order the search was defined in.
  for (auto& list : neighbours_)
    std::sort(list.begin(), list.end(),
              [](const Neighbour& x, const Neighbour& y) { return x.point < y.point; });
  if (n == 0) return fail(TString("no points"));
  return true;
}

// Gives the plain length, not the weight of the last search. The result is 0 when the points are
// not linked, when an index is out of range and for a point linked to itself.
float cGraph::GetLinkLength(uint32_t a, uint32_t b) const {
  if (a >= neighbours_.size()) return 0.0f;
  for (const Neighbour& x : neighbours_[a])
    if (x.point == b) return ways_[x.way].length;
  return 0.0f;
}

// ---- queries ----------------------------------------------------------------------

cGraphPoint* cGraph::FindNearestPoint(TVec2 position) const {
  // Squared distances order the points just as real ones would, without a square root. Among
  // equals the lowest index stays, and a graph without points gives null.
  cGraphPoint* best = nullptr;
  float bestDistance = 0.0f;
  for (const auto& point : points_) {
    const float d = SquaredDistance(point->GetPosition(), position);
    if (!best || d < bestDistance) {
      best = point.get();
      bestDistance = d;
    }
  }
  return best;
}

// Returns the lowest-numbered match. Since an absent property reads as empty, searching for an
// empty value also finds points that lack the key.
cGraphPoint* cGraph::FindPointByProperty(const TString& key, const TString& value) const {
  for (const auto& point : points_)
    if (point->GetProperty(key) == value) return point.get();
  return nullptr;
}

// A point must match every pair of the filter, so an empty filter selects all points. Earlier
// contents of the result are dropped, and matches come in index order.
void cGraph::SelectPoints(const cGraphFilter& filter, std::vector<cGraphPoint*>& result) const {
  result.clear();
  for (const auto& point : points_) {
    bool matches = true;
    for (const auto& [key, value] : filter) {
      if (!(point->GetProperty(key) == value)) {
        matches = false;
        break;
      }
    }
    if (matches) result.push_back(point.get());
  }
}

bool cGraph::FindPath(TVec2 start, TVec2 target, std::list<TVec2>& result, bool varied) {
  std::vector<TVec2> found;
  const bool ok = FindPath(start, target, found, varied);
  // Assigned on failure too, so the list does not keep an older path.
  result.assign(found.begin(), found.end());
  return ok;
}

bool cGraph::FindPath(TVec2 start, TVec2 target, std::vector<TVec2>& result, bool varied) {
  result.clear();
  for (std::size_t k = 0; k < links_.size(); ++k) {
    // One factor is drawn per link, even for those without a way. Where several links share a way,
    // the last one's factor stays. With variation a way of length 100 may weigh up to 200, so a
    // detour of length 150 can win.
    const float factor = varied ? RandRangeFloat(1.0f, 2.0f) : 1.0f;
    if (linkWay_[k] >= 0) {
      Way& way = ways_[static_cast<std::size_t>(linkWay_[k])];
      way.weight = factor * way.length;
    }
  }
  std::fill(distance_.begin(), distance_.end(), kFar);
  std::fill(previous_.begin(), previous_.end(), -1);
  open_.clear();
  const cGraphPoint* startPoint = FindNearestPoint(start);
  const cGraphPoint* goalPoint = FindNearestPoint(target);
  if (!startPoint || !goalPoint) return false;
  // From the goal towards the start, so that following the previous points
  // from the start walks the path in order.
  const auto s = static_cast<uint32_t>(startPoint->GetIndex());
  const auto g = static_cast<uint32_t>(goalPoint->GetIndex());
  // The goal is settled here and not opened, since no route can better 0. When both positions have
  // the same nearest point, the search therefore ends with false and an empty result.
  distance_[g] = 0.0f;
  for (const Neighbour& x : neighbours_[g]) {
    const float w = ways_[x.way].weight;
    // Ways of zero weight, between points at the same position, are not walked. Written this way,
    // the test also turns away a NaN weight.
    if (!(w > 0.0f)) continue;
    distance_[x.point] = w;
    previous_[x.point] = static_cast<int32_t>(g);
    open_.push_back(x.point);
  }
  while (!open_.empty()) {
    // The nearest open point; the lowest index among equals.
    std::size_t pick = 0;
    for (std::size_t k = 1; k < open_.size(); ++k) {
      const float dk = distance_[open_[k]], dp = distance_[open_[pick]];
      if (dk < dp || (dk == dp && open_[k] < open_[pick])) pick = k;
    }
    const uint32_t u = open_[pick];
    // Removal by moving the last entry here shuffles the list, which is why the choice above
    // breaks ties by index and not by place in the list.
    open_[pick] = open_.back();
    open_.pop_back();
    // Weights are positive, so a point picked as nearest has its final distance and the search can
    // stop. Say the goal is 0, with ways 0-1 of 10 and 1-2 of 5, and the start is 2. Point 1 gets
    // 10 with previous 0, then point 2 gets 15 with previous 1, and the walk gives the positions
    // of 2, 1, 0.
    if (u == s) {
      uint32_t at = s;
      for (std::size_t steps = 0; at != g; ++steps) {
        // A chain that breaks off or runs longer than the number of points ends the walk, so it
        // cannot loop forever.
        if (steps > points_.size() || previous_[at] < 0) {
          result.clear();
          return false;
        }
        result.push_back(points_[at]->GetPosition());
        at = static_cast<uint32_t>(previous_[at]);
      }
      result.push_back(points_[g]->GetPosition());
      // The exact start and target are added only when more than 1 unit from their graph points. A
      // start 3 across and 4 down from its point gives 25 and is added; one half a unit away gives
      // 0.25, and the path begins at the graph point.
      if (SquaredDistance(start, result.front()) > 1.0f) result.insert(result.begin(), start);
      if (SquaredDistance(result.back(), target) > 1.0f) result.push_back(target);
      return true;
    }
    for (const Neighbour& x : neighbours_[u]) {
      const float w = ways_[x.way].weight;
      if (!(w > 0.0f)) continue;
      const float through = distance_[u] + w;
      if (through < distance_[x.point]) {
        distance_[x.point] = through;
        previous_[x.point] = static_cast<int32_t>(u);
        // A point already open keeps its entry; the choice reads distance_ afresh each round and
        // so sees the lower value.
        if (std::find(open_.begin(), open_.end(), x.point) == open_.end()) open_.push_back(x.point);
      }
    }
  }
  return false;
}

// ---- the registry -----------------------------------------------------------------

namespace {
cGraphManager* gGraphs = nullptr;
void DestroyGraphsAtExit() { cGraphManager::Destroy(); }
}  // namespace

// The flag outlives the instance, so creating the manager again after Destroy does not register
// the exit handler twice.
cGraphManager* cGraphManager::Create() {
  if (gGraphs) return gGraphs;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(&DestroyGraphsAtExit);
  }
  gGraphs = new cGraphManager();
  return gGraphs;
}

cGraphManager* cGraphManager::GetInstance() { return Create(); }

void cGraphManager::Destroy() {
  cGraphManager* graphs = gGraphs;
  // Cleared before the delete, so the exit handler finds null after an explicit Destroy and
  // deletes nothing.
  gGraphs = nullptr;
  delete graphs;
}

cGraphManager::~cGraphManager() = default;

// Reads the resource anew on each call. The returned pointer is not null even when loading fails:
// the graph is then empty, and it still takes the name.
cGraph* cGraphManager::Load(const TString& name) {
  auto graph = std::make_unique<cGraph>();
  graph->Load(cResourceManager::GetInstance()->GetXml(name), name);
  cGraph* raw = graph.get();
  auto& slot = graphs_[name];
  // An older graph of this name is set aside instead of destroyed, so pointers handed out for it
  // stay valid.
  if (slot) replaced_.push_back(std::move(slot));
  slot = std::move(graph);
  return raw;
}

// Looks only among graphs already loaded and gives null for other names; it does not load.
cGraph* cGraphManager::Find(const TString& name) const {
  auto it = graphs_.find(name);
  return it == graphs_.end() ? nullptr : it->second.get();
}
