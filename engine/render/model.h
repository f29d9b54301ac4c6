// TModel: a triangle mesh read from a ".mesh" file and shared as an asset.
//
// File layout (little-endian, packed):
//   0   4        "TRIS"
//   4   2        vertex count V
//   6   2        triangle count T
//   8   16 x V   per vertex eight signed 16-bit values: position x, y, z,
//                normal x, y, z, texture u, v, each stored times 1000
//   ..  6 x T    per triangle three unsigned 16-bit vertex indices
// A file that ends early reads zeros for everything missing.
//
// The vertices have the layout of the renderer's lit vertices (kind 0), so a
// caller can draw the mesh as an indexed triangle list. The engine itself
// only loads, keeps and restores models; the indices are not checked against
// the vertex count (IndicesInRange tells a caller whether they may be drawn).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/files/asset.h"
#include "engine/render/vertex_set.h"

struct TMesh {
  std::vector<TLitVertex> vertices;
  std::uint16_t vertexCount = 0;
  std::vector<std::uint16_t> indices;
  std::int32_t indexCount = 0;  // three per triangle
  TString fileName;
};

class TModel : public TAsset {
 public:
  static const char* ClassId();

  // The asset of that exact name when the asset manager holds one; otherwise a
  // model loaded from the file and, when that worked, registered under the
  // name. Null when the name has no ".mesh", the file is missing or it does
  // not begin with "TRIS".
  static std::shared_ptr<TModel> Get(const TString& name);

  ~TModel() override;

  const char* GetClassName() const override { return "TModel"; }
  bool IsKindOf(TClassId id) const override { return id == &TModel::ClassId || TAsset::IsKindOf(id); }
  // The mesh lives in system memory: nothing to drop.
  void Release() override {}
  // Reads the file again (only when a mesh exists).
  void Restore() override;

  // Frees the current mesh and reads the file.
  bool Load(const TString& name);

  // Null before the first load attempt.
  const TMesh* GetMesh() const { return mesh_.get(); }
  // True when every index names one of the vertices.
  bool IndicesInRange() const;

 private:
  TModel() = default;

  std::unique_ptr<TMesh> mesh_;
};
