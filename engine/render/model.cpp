/*
 * Reads a binary triangle mesh into a TMesh and shares it through the asset manager. Get first
 * looks for an asset under the name, and otherwise creates a model, has Load read the file and
 * registers it only on success. Load takes the blocks in file order through ReadBlock, so its
 * sequence of reads must match the layout, and decodes them with U16At and ScaledAt. Restore
 * repeats Load with the name kept in the mesh.
 */
#include "engine/render/model.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file.h"

namespace {

// Reads count bytes into a zeroed buffer: what the file does not have reads
// as 0, so a truncated mesh loads with zeros in its missing part.
std::vector<std::uint8_t> ReadBlock(TFile* file, std::size_t count) {
  std::vector<std::uint8_t> bytes(count, 0);
  std::size_t done = 0;
  while (done < count) {
    // A read may deliver less than asked, so it is repeated from where the last one ended; 0 or a
    // negative result ends the loop.
    const std::int32_t got = FileRead(file, bytes.data() + done, static_cast<std::int32_t>(count - done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

// No bounds check: at + 1 must lie inside the buffer, which callers ensure by sizing the block
// first.
std::uint16_t U16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Stored values are the real ones times 1000.
float ScaledAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // Goes through int16_t to recover the sign: 0xFC18 is -1000 and becomes -1.0.
  return static_cast<float>(static_cast<std::int16_t>(U16At(bytes, at)) / 1000.0);
}

}  // namespace

const char* TModel::ClassId() { return "TModel"; }

TModel::~TModel() = default;

std::shared_ptr<TModel> TModel::Get(const TString& name) {
  TAssetManager* manager = TAssetManager::GetInstance();
  if (manager) {
    // The name belongs to models alone, so whatever lives under it is taken
    // as one; anything else is not handed out as a model.
    if (std::shared_ptr<TAsset> cached = manager->FindAsset(name))
      return std::dynamic_pointer_cast<TModel>(cached);
  }
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<TModel> model(new TModel());
  if (!model->Load(name)) return nullptr;
  if (manager) manager->RegisterAsset(name, model);
  return model;
}

void TModel::Restore() {
  if (mesh_) {
    // A copy is required: Load destroys the mesh, and the string inside it, before using the name.
    const TString name = mesh_->fileName;
    Load(name);
  }
}

bool TModel::Load(const TString& name) {
  mesh_.reset();
  if (name.Find(".mesh") < 0) return false;
  TFile* file = FileOpen(name.CStr(), kFileReadBinary);
  if (!file) {
    LogPrintf("TModel::Init: Failed to load %s", name);
    return false;
  }
  mesh_ = std::make_unique<TMesh>();
  // An empty or very short file gives zero bytes here and fails the comparison.
  const std::vector<std::uint8_t> magic = ReadBlock(file, 4);
  if (std::memcmp(magic.data(), "TRIS", 4) != 0) {
    FileClose(file);
    return false;
  }
  TMesh& mesh = *mesh_;
  const std::vector<std::uint8_t> counts = ReadBlock(file, 4);
  mesh.vertexCount = U16At(counts, 0);
  const std::uint16_t triangles = U16At(counts, 2);
  // Needs 32 bits: 65535 triangles have 196605 indices.
  mesh.indexCount = 3 * std::int32_t{triangles};

  const std::vector<std::uint8_t> vertexBytes = ReadBlock(file, std::size_t{mesh.vertexCount} * 16);
  mesh.vertices.resize(mesh.vertexCount);
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    TLitVertex& v = mesh.vertices[i];
    float* fields[8] = {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.u, &v.v};
    // Each vertex takes 16 bytes, two per field, so nx (k = 3) of vertex 2 is read at 2 * 16 + 3 *
    // 2 = 38.
    for (std::size_t k = 0; k < 8; ++k) *fields[k] = ScaledAt(vertexBytes, i * 16 + k * 2);
  }
  const std::vector<std::uint8_t> indexBytes = ReadBlock(file, static_cast<std::size_t>(mesh.indexCount) * 2);
  mesh.indices.resize(static_cast<std::size_t>(mesh.indexCount));
  for (std::size_t i = 0; i < mesh.indices.size(); ++i) mesh.indices[i] = U16At(indexBytes, i * 2);
  FileClose(file);
  mesh.fileName = name;
  return true;
}

bool TModel::IndicesInRange() const {
  // No mesh counts as not drawable, while a mesh without indices passes.
  if (!mesh_) return false;
  for (std::uint16_t index : mesh_->indices)
    if (index >= mesh_->vertexCount) return false;
  return true;
}
