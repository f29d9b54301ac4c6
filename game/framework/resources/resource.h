// cResource: a named asset that the resource manager loads and unloads by
// sector, the base of the six resource kinds.
//
// A kind is identified by the address of its factory, a function that makes
// a new, unnamed, unloaded instance; cResource's own factory makes nothing
// and stands for the base. Kinds derive from cResourceKind<Kind>, which
// supplies the factory, the identity and the kind test.
#pragma once

#include <vector>

#include "engine/core/tstring.h"

class cResource;

// A kind's identity: its factory.
using cResourceClassId = cResource* (*)();

class cResource {
 public:
  cResource() = default;

  virtual const char* GetClassName() const { return "cResource"; }
  // True for the base's identity; kinds add their own.
  virtual bool IsKindOf(cResourceClassId id) const { return id == ClassId(); }
  // The destructor of each kind unloads before this one runs.
  virtual ~cResource() = default;
  // The class name followed by "::ClassId()".
  virtual TString GetClassIdName() const = 0;
  // Builds the payload from the name.
  virtual void DoLoad() = 0;
  // Unload, then Load.
  virtual void Reload() = 0;
  // Releases the payload.
  virtual void DoUnload() = 0;

  cResource(const cResource&) = delete;
  cResource& operator=(const cResource&) = delete;

  // The base's factory: makes nothing.
  static cResource* Create() { return nullptr; }
  static cResourceClassId ClassId() { return &cResource::Create; }
  // A new resource of the kind (null for the base and for a null identity).
  static cResource* CreateFromClassId(cResourceClassId id) { return id ? id() : nullptr; }

  // DoLoad unless loaded; then loaded.
  void Load();
  // DoUnload when loaded; then not loaded.
  void Unload();

  void SetName(const TString& name) { name_ = name; }
  const TString& GetName() const { return name_; }
  bool IsLoaded() const { return loaded_; }

  bool IsInSector(int sector) const;
  // Appends the sector unless the list has it already.
  void AddSector(int sector);
  // The sectors in the order they were added.
  const std::vector<int>& GetSectors() const { return sectors_; }

 private:
  TString name_;
  std::vector<int> sectors_;
  bool loaded_ = false;
};

// The common part of every kind: factory, identity, kind test, identity
// name and the reload rule. Kind must be default-constructible and name
// itself through GetClassName.
template <class Kind>
class cResourceKind : public cResource {
 public:
  static cResource* Create() { return new Kind(); }
  static cResourceClassId ClassId() { return &cResourceKind::Create; }

  bool IsKindOf(cResourceClassId id) const override { return id == ClassId() || cResource::IsKindOf(id); }
  TString GetClassIdName() const override { return TString(GetClassName()) + TString("::ClassId()"); }
  void Reload() override {
    Unload();
    Load();
  }
};
