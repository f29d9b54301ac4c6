// Models: the ".mesh" reader, caching through the asset manager, and the
// reload on restore.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/render/model.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Little-endian mesh bytes: "TRIS", the counts, eight 16-bit values per
// vertex, three 16-bit indices per triangle.
std::string MeshBytes(const std::vector<std::vector<int>>& vertices,
                      const std::vector<std::vector<int>>& triangles) {
  std::string out = "TRIS";
  // Writes the low byte first. The cast wraps negative values to two's complement, so -1500
  // becomes 0xFA24 and is stored as 24 FA.
  auto put16 = [&out](int v) {
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  // Vertices first, then triangles rather than indices. With the four letters the header is 8
  // bytes.
  put16(static_cast<int>(vertices.size()));
  put16(static_cast<int>(triangles.size()));
  for (const auto& v : vertices)
    for (int value : v) put16(value);
  for (const auto& t : triangles)
    for (int index : t) put16(index);
  return out;
}

// Raw values in thousandths, in the order x, y, z, normal, u, v. They include both 16-bit limits,
// negatives and zeros. Tests below rely on single entries, such as the -1000 in the second vertex
// and the 1000 as y of the third, so a change here must be carried into them.
const std::vector<std::vector<int>> kTriangle = {
    {-1500, 32767, -32768, 0, 0, 1000, 250, -1},
    {1000, 0, 0, 0, -1000, 0, 1000, 0},
    {0, 1000, 7, 577, 577, 577, 0, 1000},
};

// Gives every test an empty scratch folder with a "models" subfolder, a file index and an asset
// manager. The log capture is a base class, so it exists before SetUp runs and a test can read the
// whole log through LogText.
class Model : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    dir_ = thornmere_test::ScratchFolder("thornmere-models");
    // Clears what an interrupted earlier run may have left, since TearDown would not have run
    // then.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "models");
    scope_.UseFileIndex().UseAssetManager();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the scan looks at the folder. An existing file is replaced, which the reload test depends
    // on.
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
    ScanAssetDirectory(dir_.string().c_str(), ".");
  }

  thornmere_test::TEngineScope scope_;
  fs::path dir_;
};

TEST_F(Model, ReadsPositionsNormalsAndTextureCoordinatesInThousandths) {
  const std::string bytes = MeshBytes(kTriangle, {{0, 1, 2}});
  ASSERT_EQ(bytes.size(), 62u);  // 8 + 3 x 16 + 1 x 6
  Write("models/tri.mesh", bytes);

  std::shared_ptr<TModel> model = TModel::Get("models/tri.mesh");
  ASSERT_TRUE(model);
  const TMesh* mesh = model->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertexCount, 3);
  EXPECT_EQ(mesh->indexCount, 3);
  EXPECT_STREQ(mesh->fileName.CStr(), "models/tri.mesh");
  ASSERT_EQ(mesh->vertices.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const TLitVertex& v = mesh->vertices[i];
    // Lists the fields in file order, so index k matches the k-th stored value of the vertex.
    const float got[8] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
    for (std::size_t k = 0; k < 8; ++k)
      EXPECT_FLOAT_EQ(got[k], static_cast<float>(kTriangle[i][k] / 1000.0))
          << "vertex " << i << " value " << k;
  }
  EXPECT_FLOAT_EQ(mesh->vertices[0].x, -1.5f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].y, 32.767f);
  EXPECT_EQ(mesh->indices, (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_TRUE(model->IndicesInRange());
  EXPECT_STREQ(model->GetClassName(), "TModel");
  EXPECT_TRUE(model->IsKindOf(&TModel::ClassId));
  EXPECT_TRUE(model->IsKindOf(&TAsset::ClassId));
}

// A file that ends early loads with zeros for everything missing, including
// a value cut in half (its low byte read, its high byte 0).
TEST_F(Model, TruncatedFileLoadsWithZerosInItsMissingPart) {
  const std::string bytes = MeshBytes(kTriangle, {{2, 1, 0}, {0, 2, 1}});
  // Keeps 41 bytes: the header, two whole vertices and the low byte of the third vertex's x.
  Write("models/cut.mesh", bytes.substr(0, 8 + 2 * 16 + 1));
  std::shared_ptr<TModel> model = TModel::Get("models/cut.mesh");
  ASSERT_TRUE(model);
  const TMesh* mesh = model->GetMesh();
  EXPECT_EQ(mesh->vertexCount, 3);
  // The count comes from the header, 2 triangles times 3, although no index bytes are left in the
  // file.
  EXPECT_EQ(mesh->indexCount, 6);
  EXPECT_FLOAT_EQ(mesh->vertices[1].ny, -1.0f);
  EXPECT_FLOAT_EQ(mesh->vertices[2].x, 0.0f);  // stored 0 anyway
  EXPECT_FLOAT_EQ(mesh->vertices[2].y, 0.0f);  // missing
  EXPECT_EQ(mesh->indices, (std::vector<std::uint16_t>(6, 0)));

  // Two bytes more than before: x of the third vertex is now whole and y is cut in half.
  Write("models/cut2.mesh", bytes.substr(0, 8 + 2 * 16 + 3));
  model = TModel::Get("models/cut2.mesh");
  ASSERT_TRUE(model);
  // 1000 is 0x03E8: only its low byte 0xE8 arrived.
  EXPECT_FLOAT_EQ(model->GetMesh()->vertices[2].y, 0.232f);

  // Ends inside the vertex count. Its missing high byte reads as 0, giving 5, and the triangle
  // count is missing altogether.
  Write("models/counts.mesh", std::string("TRIS\x05", 5));
  model = TModel::Get("models/counts.mesh");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetMesh()->vertexCount, 5);
  EXPECT_EQ(model->GetMesh()->indexCount, 0);
}

TEST_F(Model, BadNamesMissingFilesAndWrongMagicGiveNoModel) {
  // Everything after the first four letters is valid, so the magic alone can cause the refusal.
  Write("models/wrong.mesh", "TRIX" + MeshBytes(kTriangle, {{0, 1, 2}}).substr(4));
  // Valid contents under another extension, so here the name alone is at fault.
  Write("models/tri.msh", MeshBytes(kTriangle, {{0, 1, 2}}));

  EXPECT_FALSE(TModel::Get("models/wrong.mesh"));
  EXPECT_FALSE(TModel::Get("models/tri.msh"));
  EXPECT_FALSE(TModel::Get("models/none.mesh"));
  // A failed load must leave no entry behind in the asset manager.
  EXPECT_FALSE(scope_.Assets()->FindAsset("models/wrong.mesh"));
  EXPECT_FALSE(scope_.Assets()->FindAsset("models/none.mesh"));

  const std::string log = LogText();
  // Of the three failures just the missing file is reported; the other two names must not appear
  // in the log.
  EXPECT_NE(log.find("TModel::Init: Failed to load models/none.mesh"), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong.mesh"), std::string::npos) << log;
  EXPECT_EQ(log.find("tri.msh"), std::string::npos) << log;
}

TEST_F(Model, IndicesPastTheVerticesAreLoadedButReported) {
  // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
  Write("models/bad.mesh", MeshBytes(kTriangle, {{0, 1, 3}}));
  std::shared_ptr<TModel> model = TModel::Get("models/bad.mesh");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetMesh()->indices[2], 3);
  EXPECT_FALSE(model->IndicesInRange());
}

// The asset manager keeps the model while it lives: the second Get does not
// read the file (here deleted in between); once the last handle is gone the
// file is read again.
TEST_F(Model, GetReturnsTheLiveModelWithoutReadingAgain) {
  Write("models/tri.mesh", MeshBytes(kTriangle, {{0, 1, 2}}));
  std::shared_ptr<TModel> first = TModel::Get("models/tri.mesh");
  ASSERT_TRUE(first);
  // A second read would fail from here on, so getting the same pointer back shows that the live
  // model was used.
  fs::remove(dir_ / "models/tri.mesh");
  std::shared_ptr<TModel> second = TModel::Get("models/tri.mesh");
  EXPECT_EQ(first, second);

  // Both handles have to go, as either one would keep the model alive.
  first.reset();
  second.reset();
  EXPECT_FALSE(TModel::Get("models/tri.mesh"));
  Write("models/tri.mesh", MeshBytes(kTriangle, {{0, 1, 2}}));
  EXPECT_TRUE(TModel::Get("models/tri.mesh"));
}

// Restoring the assets after a display change reads every model's file again.
TEST_F(Model, RestoreReadsTheFileAgain) {
  Write("models/tri.mesh", MeshBytes(kTriangle, {{0, 1, 2}}));
  std::shared_ptr<TModel> model = TModel::Get("models/tri.mesh");
  ASSERT_TRUE(model);
  std::vector<std::vector<int>> moved = kTriangle;
  moved[0][0] = 4000;
  // Both a vertex and the index order change, so the checks after the restore cover both parts of
  // the file.
  Write("models/tri.mesh", MeshBytes(moved, {{2, 1, 0}}));

  scope_.Assets()->ReleaseAll();
  EXPECT_FLOAT_EQ(model->GetMesh()->vertices[0].x, -1.5f);  // nothing dropped
  // The model object stays the same and its contents are replaced, so the handle obtained earlier
  // sees the new mesh.
  scope_.Assets()->RestoreAll();
  EXPECT_FLOAT_EQ(model->GetMesh()->vertices[0].x, 4.0f);
  EXPECT_EQ(model->GetMesh()->indices, (std::vector<std::uint16_t>{2, 1, 0}));
}

}  // namespace
