// Loads arbitrary bytes as a ".mesh" model, restores it and checks its indices.
#include <cstddef>
#include <cstdint>

#include "engine/files/file_index.h"
#include "engine/render/model.h"

// Serves the input as a memory file and loads it by name; a null model counts as a rejected input
// and passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* name = "fuzz/model.mesh";
  // Null data is swapped for an empty string, because a null pointer is what withdraws the entry
  // at the end.
  AddMemoryFile(name, data ? data : reinterpret_cast<const std::uint8_t*>(""),
                static_cast<unsigned long>(size));
  if (std::shared_ptr<TModel> model = TModel::Get(name)) {
    const TMesh* mesh = model->GetMesh();
    if (!mesh || mesh->vertices.size() != mesh->vertexCount ||
        mesh->indices.size() != static_cast<std::size_t>(mesh->indexCount))
      __builtin_trap();
    model->IndicesInRange();
    model->Restore();
  }
  AddMemoryFile(name, nullptr, 0);
  return 0;
}
