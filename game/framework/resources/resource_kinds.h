// The six resource kinds. Each builds its payload from the resource's name
// when it loads and drops it when it unloads; a payload that cannot be
// built is left empty (the loaders log their own failures).
//
//   cTextureData          shared TTexture handle (TTexture::Get, flags 0)
//   cAnimatedTextureData  shared TAnimatedTexture handle
//   cBezierData           curve set read from a curve file
//   cXmlData              XML tree of a file
//   cInifileData          INI file
//   cSoundData            the game audio's cExtendedSound for the name, made
//                         by the maker that the game audio installs; without
//                         one, the plain TSound (preloaded, no group)
//
// The curve set is held by a shared handle so that a curve animation that
// still runs keeps its curves after the resource unloads or reloads.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/tstring.h"
#include "game/framework/resources/resource.h"

class TTexture;
class TAnimatedTexture;
class TXmlNode;
class TSound;
class cBezierFunctionSet;
class cIniFile;
class cExtendedSound;

class cTextureData : public cResourceKind<cTextureData> {
 public:
  ~cTextureData() override;
  const char* GetClassName() const override { return "cTextureData"; }
  void DoLoad() override;
  void DoUnload() override;

  // Null while unloaded or when the texture did not load.
  const std::shared_ptr<TTexture>& GetTexture() const { return texture_; }

 private:
  std::shared_ptr<TTexture> texture_;
};

class cAnimatedTextureData : public cResourceKind<cAnimatedTextureData> {
 public:
  ~cAnimatedTextureData() override;
  const char* GetClassName() const override { return "cAnimatedTextureData"; }
  void DoLoad() override;
  void DoUnload() override;

  const std::shared_ptr<TAnimatedTexture>& GetTexture() const { return texture_; }

 private:
  std::shared_ptr<TAnimatedTexture> texture_;
};

class cBezierData : public cResourceKind<cBezierData> {
 public:
  ~cBezierData() override;
  const char* GetClassName() const override { return "cBezierData"; }
  void DoLoad() override;
  void DoUnload() override;

  // Null while unloaded; an unreadable file gives an empty set.
  const std::shared_ptr<cBezierFunctionSet>& GetCurveSet() const { return set_; }

 private:
  std::shared_ptr<cBezierFunctionSet> set_;
};

class cXmlData : public cResourceKind<cXmlData> {
 public:
  cXmlData();
  ~cXmlData() override;
  const char* GetClassName() const override { return "cXmlData"; }
  void DoLoad() override;
  void DoUnload() override;

  // The node whose children are the document's top-level elements; null
  // while unloaded, childless for an unreadable file.
  TXmlNode* GetRoot() const { return root_.get(); }

 private:
  std::unique_ptr<TXmlNode> root_;
};

class cInifileData : public cResourceKind<cInifileData> {
 public:
  cInifileData();
  ~cInifileData() override;
  const char* GetClassName() const override { return "cInifileData"; }
  void DoLoad() override;
  void DoUnload() override;

  // Null while unloaded; a missing file gives a file without sections.
  cIniFile* GetIniFile() const { return ini_.get(); }

 private:
  std::unique_ptr<cIniFile> ini_;
};

class cSoundData : public cResourceKind<cSoundData> {
 public:
  // Makes the playable sound of a resource name (may give null).
  using SoundMaker = std::function<std::shared_ptr<cExtendedSound>(const TString& name)>;

  ~cSoundData() override;
  const char* GetClassName() const override { return "cSoundData"; }
  void DoLoad() override;
  void DoUnload() override;

  // Installs the maker for sounds loaded from now on (process-wide); an
  // empty one puts the plain engine sound back.
  static void SetSoundMaker(SoundMaker maker);
  static bool HasSoundMaker();

  // The made sound; null while unloaded, without a maker, or when the
  // maker gave none.
  cExtendedSound* GetSound() const { return sound_.get(); }
  // Without a maker: the engine sound of the name (null when it did not
  // load).
  const std::shared_ptr<TSound>& GetPlainSound() const { return plain_; }
  // Either payload is present.
  bool HasPayload() const { return sound_ != nullptr || plain_ != nullptr; }

 private:
  std::shared_ptr<cExtendedSound> sound_;
  std::shared_ptr<TSound> plain_;
};
