// Bytes become a navigation graph's XML (the first part) and a run of
// queries on it (the rest): nearest points, properties, selections and
// searches, varied or not, and a second load over the first. ASan and UBSan
// catch any read outside the graph's tables.
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "engine/files/xml.h"
#include "game/garden/paths/graph.h"

namespace {

float Coordinate(const uint8_t*& p, const uint8_t* end) {
  if (end - p < 2) return 0.0f;
  const int16_t raw = static_cast<int16_t>(p[0] | (p[1] << 8));
  p += 2;
  return static_cast<float>(raw) / 4.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  // The XML up to the first zero byte, the queries after it.
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::string xml(reinterpret_cast<const char*>(data),
                        split ? static_cast<size_t>(split - data) : size);
  const uint8_t* p = split ? split + 1 : data + size;
  const uint8_t* end = data + size;

  TXmlNode document;
  document.ParseString(xml.c_str());
  cGraph graph;
  graph.Load(document);
  std::list<TVec2> path;
  std::vector<cGraphPoint*> points;
  const TString keys[] = {TString("area"), TString("free"), TString("name")};
  const TString values[] = {TString(""), TString("1"), TString("meadow")};
  while (p < end) {
    const uint8_t op = *p++;
    switch (op % 5) {
      case 0: {
        const float x = Coordinate(p, end), y = Coordinate(p, end);
        graph.FindNearestPoint(TVec2(x, y));
        break;
      }
      case 1: graph.FindPointByProperty(keys[op / 5 % 3], values[op / 15 % 3]); break;
      case 2: {
        cGraphFilter filter;
        filter[keys[op / 5 % 3]] = values[op / 15 % 3];
        graph.SelectPoints(filter, points);
        break;
      }
      case 3: {
        const float sx = Coordinate(p, end), sy = Coordinate(p, end);
        const float tx = Coordinate(p, end), ty = Coordinate(p, end);
        graph.FindPath(TVec2(sx, sy), TVec2(tx, ty), path, (op & 8) != 0);
        break;
      }
      default:
        // Loaded again over itself: nothing of the first load may remain.
        if (op % 7 == 0) graph.Load(document);
        break;
    }
  }
  return 0;
}
