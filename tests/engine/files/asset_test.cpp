/*
 * Exercises the asset cache and the asset maps with fake asset kinds, so no real texture or sound
 * is decoded. The fixture installs a loader for each kind that writes down what it was asked to
 * load, and the fake textures note their release and restore calls. Tests put small files on disk,
 * rebuild the file index, add names to a map and then compare the recorded loads, the cache
 * entries and the log. The manager holds assets weakly while the maps own them, so many checks
 * depend on who still holds a pointer.
 */
#include <set>
#include <string>
#include <vector>

#include "engine/files/asset_manager.h"
#include "files_fixture.h"

using namespace files_test;

namespace {

// Points at the running test's list and is null between tests, when Note drops its events.
std::vector<std::string>* gEvents = nullptr;

void Note(const std::string& event) {
  if (gEvents) gEvents->push_back(event);
}

// Stand-ins for the kinds that live in the layers above.
class FakeTexture : public TAsset {
 public:
  explicit FakeTexture(std::string name) : mName(std::move(name)) {}
  ~FakeTexture() override {
    // Like the real textures, a dying texture removes its own cache entry.
    if (mRemoveOnDeath && TAssetManager::GetInstance())
      TAssetManager::GetInstance()->RemoveAsset(TString(mName));
  }
  // The address of this function is the kind's id; IsKindOf compares addresses and the returned
  // text plays no part.
  static const char* ClassId() { return "FakeTexture"; }
  const char* GetClassName() const override { return "FakeTexture"; }
  // Passing the question on to the base makes an asset count as each of its base kinds too: an
  // animated texture also answers to FakeTexture and TAsset.
  bool IsKindOf(TClassId id) const override { return id == &FakeTexture::ClassId || TAsset::IsKindOf(id); }
  void Release() override {
    Note("release " + mName);
    // The hook runs after the note, so whatever it sets off is recorded after this release.
    if (mOnRelease) mOnRelease();
  }
  void Restore() override { Note("restore " + mName); }

  // Doubles as the cache key that the destructor removes, so a texture with mRemoveOnDeath has to
  // be registered under this name.
  std::string mName;
  bool mRemoveOnDeath = false;
  std::function<void()> mOnRelease;
};

class FakeAnimatedTexture : public FakeTexture {
 public:
  using FakeTexture::FakeTexture;
  static const char* ClassId() { return "FakeAnimatedTexture"; }
  const char* GetClassName() const override { return "FakeAnimatedTexture"; }
  bool IsKindOf(TClassId id) const override {
    return id == &FakeAnimatedTexture::ClassId || FakeTexture::IsKindOf(id);
  }
};

// Sound, script and model have no name constructor, which sends the loader below to its second
// branch.
class FakeSound : public TAsset {
 public:
  static const char* ClassId() { return "FakeSound"; }
  bool IsKindOf(TClassId id) const override { return id == &FakeSound::ClassId || TAsset::IsKindOf(id); }
};

class FakeScript : public TAsset {
 public:
  static const char* ClassId() { return "FakeScript"; }
  bool IsKindOf(TClassId id) const override { return id == &FakeScript::ClassId || TAsset::IsKindOf(id); }
};

class FakeModel : public TAsset {
 public:
  static const char* ClassId() { return "FakeModel"; }
  bool IsKindOf(TClassId id) const override { return id == &FakeModel::ClassId || TAsset::IsKindOf(id); }
};

const char* KindName(TAssetKind kind) {
  switch (kind) {
    case TAssetKind::kTexture: return "texture";
    case TAssetKind::kAnimatedTexture: return "animated";
    case TAssetKind::kSound: return "sound";
    case TAssetKind::kScriptCode: return "script";
    case TAssetKind::kModel: return "model";
  }
  // Reached just for a value outside the enumeration.
  return "?";
}

class Assets : public FilesFixture {
 protected:
  void SetUp() override {
    FilesFixture::SetUp();
    // The event list is connected before the manager exists, so nothing noted during a test is
    // lost.
    gEvents = &mEvents;
    mManager = std::make_unique<TAssetManager>();
    Install<FakeTexture>(TAssetKind::kTexture);
    Install<FakeAnimatedTexture>(TAssetKind::kAnimatedTexture);
    Install<FakeSound>(TAssetKind::kSound);
    Install<FakeScript>(TAssetKind::kScriptCode);
    Install<FakeModel>(TAssetKind::kModel);
  }

  void TearDown() override {
    // The loaders capture this fixture, so they are removed before it goes away.
    ClearAssetLoaders();
    mManager.reset();
    gEvents = nullptr;
    FilesFixture::TearDown();
  }

  // A loader that notes "load <kind> <name>" and fails for names in mFailing.
  template <class T>
  void Install(TAssetKind kind) {
    TAssetLoader loader;
    loader.classId = &T::ClassId;
    loader.load = [this, kind](const TString& name) -> std::shared_ptr<TAsset> {
      // The request is noted before the failure check, so an attempt that fails is counted as
      // well.
      mLoads.push_back(std::string("load ") + KindName(kind) + " " + name.CStr());
      if (mFailing.count(name.CStr())) return nullptr;
      // Chosen at compile time: the textures are built with the requested name, the other kinds
      // without arguments.
      if constexpr (std::is_constructible_v<T, std::string>)
        return std::make_shared<T>(name.CStr());
      else
        return std::make_shared<T>();
    };
    SetAssetLoader(kind, std::move(loader));
  }

  // The index is rebuilt after the files are written, so they can be found. Files from earlier
  // calls stay on disk and are indexed again unless the test removes them.
  void AddFiles(const std::vector<std::string>& names) {
    ClearFileIndex();
    for (const std::string& name : names) WriteText(mRoot / "assets" / name, "data");
    BuildFileIndex();
  }

  std::unique_ptr<TAssetManager> mManager;
  std::vector<std::string> mEvents;
  std::vector<std::string> mLoads;
  std::set<std::string> mFailing;
};

// ---------------------------------------------------------------------------
// The cache

TEST_F(Assets, ManagerInstanceIsTheFirstLiveManager) {
  EXPECT_EQ(TAssetManager::GetInstance(), mManager.get());
  {
    TAssetManager second;
    // A second manager neither takes the place of the first nor, when it is destroyed, clears the
    // instance.
    EXPECT_EQ(TAssetManager::GetInstance(), mManager.get());
  }
  EXPECT_EQ(TAssetManager::GetInstance(), mManager.get());
  mManager.reset();
  EXPECT_EQ(TAssetManager::GetInstance(), nullptr);
}

TEST_F(Assets, WeakCacheEntryExpiresWithItsLastOwner) {
  auto leaf = std::make_shared<FakeTexture>("leaf");
  mManager->RegisterAsset("leaf", leaf);
  EXPECT_EQ(mManager->FindAsset("leaf"), leaf);
  EXPECT_EQ(leaf.use_count(), 1) << "the cache must not own its assets";

  leaf.reset();
  EXPECT_EQ(mManager->FindAsset("leaf"), nullptr);
  // The count is of entries, not of live assets: the expired "leaf" is still one, and looking up
  // "never" adds a second.
  EXPECT_EQ(mManager->GetAssetCount(), 1) << "the expired entry stays until ReleaseAll";
  EXPECT_EQ(mManager->FindAsset("never"), nullptr);
  EXPECT_EQ(mManager->GetAssetCount(), 2) << "a lookup leaves an empty entry";

  auto stem = std::make_shared<FakeTexture>("stem");
  mManager->RegisterAsset("stem", stem);
  // Three entries go in, "leaf", "never" and "stem". The two without a live asset are dropped and
  // one is left.
  mManager->ReleaseAll();
  EXPECT_EQ(mManager->GetAssetCount(), 1);
  EXPECT_EQ(mManager->FindAsset("stem"), stem);

  // Registering again replaces; removing drops the name.
  auto other = std::make_shared<FakeTexture>("other");
  mManager->RegisterAsset("stem", other);
  EXPECT_EQ(mManager->FindAsset("stem"), other);
  mManager->RemoveAsset("stem");
  EXPECT_EQ(mManager->GetAssetCount(), 0);
}

TEST_F(Assets, ReleaseAndRestoreReachEveryLiveAssetInNameOrder) {
  auto c = std::make_shared<FakeTexture>("c");
  auto a = std::make_shared<FakeTexture>("a");
  auto b = std::make_shared<FakeTexture>("b");
  auto dead = std::make_shared<FakeTexture>("bb");
  // Registered out of order, so the sorted events below can't come from the order of insertion.
  // The braced list holds copies of the pointers, but just until the loop ends.
  for (const auto& asset : {c, a, b, dead}) mManager->RegisterAsset(TString(asset->mName), asset);
  dead.reset();

  // A release that drops the last other owner of an asset which removes
  // its own entry when it dies must not disturb the walk.
  b->mRemoveOnDeath = true;
  // Releasing a drops the test's pointer to b in the middle of the walk. The walk still reaches
  // "release b", after which b dies and removes its own entry.
  a->mOnRelease = [&b] { b.reset(); };

  mManager->ReleaseAll();
  EXPECT_EQ(mEvents, (std::vector<std::string>{"release a", "release b", "release c"}));
  // Of four entries, the expired "bb" and the removed "b" are gone; "a" and "c" remain.
  EXPECT_EQ(mManager->GetAssetCount(), 2) << "the expired entry and the dead b are gone";

  mEvents.clear();
  mManager->RestoreAll();
  EXPECT_EQ(mEvents, (std::vector<std::string>{"restore a", "restore c"}));
}

TEST_F(Assets, AssetCastChecksTheKindAndSharesOwnership) {
  auto animated = std::make_shared<FakeAnimatedTexture>("wave");
  TAsset* raw = animated.get();
  EXPECT_STREQ(raw->GetClassName(), "FakeAnimatedTexture");
  EXPECT_TRUE(raw->IsKindOf(&FakeAnimatedTexture::ClassId));
  EXPECT_TRUE(raw->IsKindOf(&FakeTexture::ClassId));
  EXPECT_TRUE(raw->IsKindOf(&TAsset::ClassId));
  EXPECT_FALSE(raw->IsKindOf(&FakeSound::ClassId));

  std::shared_ptr<FakeTexture> texture = AssetCast<FakeTexture>(raw);
  ASSERT_NE(texture, nullptr);
  // Two owners on one count, the original pointer and the cast one: the cast joins the existing
  // ownership and doesn't start a second.
  EXPECT_EQ(animated.use_count(), 2);
  EXPECT_EQ(AssetCast<FakeSound>(raw), nullptr);
  EXPECT_EQ(AssetCast<FakeTexture>(static_cast<TAsset*>(nullptr)), nullptr);

  FakeTexture unowned("loose");
  EXPECT_EQ(AssetCast<FakeTexture>(&unowned), nullptr) << "no shared owner to share with";
}

TEST_F(Assets, MakeAssetKeyTakesTheGroup) {
  // The key is the name, then ";0;", then the group from the parameter part, or 0 if there is
  // none. The group is also found behind another parameter: "?x&group=12" gives 12.
  struct Case {
    const char* name;
    const char* parameters;
    const char* key;
  } cases[] = {
      {"a", "?group=3", "a;0;3"},
      {"a", "", "a;0;0"},
      {"a", "?volume=2", "a;0;0"},
      {"sfx/chime?x&group=12", "?x&group=12", "sfx/chime?x&group=12;0;12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeAssetKey(c.name, c.parameters), TString(c.key)) << c.name << " " << c.parameters;
}

// ---------------------------------------------------------------------------
// The map

TEST_F(Assets, ExtensionCompletionFollowsTheFixedOrder) {
  // Neighbours in the order are tried against each other, which together gives xml, anm, jpg, jp2,
  // png, spx, ogg, mesh, lua. The files are listed with the loser first in several cases, so the
  // list's order can't decide.
  struct Case {
    std::vector<std::string> files;
    const char* name;
    const char* load;
  } cases[] = {
      {{"sprites/leaf.png"}, "sprites\\leaf", "load texture sprites/leaf.png"},
      {{"a/leaf.png", "a/leaf.jp2", "a/leaf.jpg"}, "a/leaf", "load texture a/leaf.jpg"},
      {{"a/leaf.png", "a/leaf.jp2"}, "a/leaf", "load texture a/leaf.jp2"},
      {{"a/leaf.jpg", "a/leaf.anm"}, "a/leaf", "load animated a/leaf.anm"},
      {{"a/leaf.anm", "a/leaf.xml"}, "a/leaf", "load animated a/leaf.xml"},
      {{"a/leaf.ogg", "a/leaf.spx", "a/leaf.png"}, "a/leaf", "load texture a/leaf.png"},
      {{"a/leaf.ogg", "a/leaf.spx"}, "a/leaf", "load sound a/leaf.spx"},
      {{"a/leaf.ogg", "a/leaf.mesh"}, "a/leaf", "load sound a/leaf.ogg"},
      {{"a/leaf.mesh", "a/leaf.lua"}, "a/leaf", "load model a/leaf.mesh"},
      {{"a/leaf.lua"}, "a/leaf", "load script a/leaf.lua"},
      {{"a/leaf.png", "a/leaf.lua"},
       "a/leaf.lua",
       "load script a/leaf.lua"},  // an existing name is taken as it is
      {{"A/Leaf.PNG"}, "a/leaf", "load texture a/leaf.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (" with " + c.files.front()));
    // Files of the case before would take part in the completion, so the folder is emptied first.
    fs::remove_all(mRoot / "assets");
    AddFiles(c.files);
    mLoads.clear();
    // A new map for each case: the previous one has been destroyed, so its asset has expired in
    // the cache and the same name "a/leaf" must load again.
    TAssetMap map;
    map.AddAsset(c.name, nullptr, false);
    EXPECT_EQ(mLoads, std::vector<std::string>{c.load});
    TString key(c.name);
    // The expected key differs from the given name in its slashes alone; no extension is added.
    key.Replace("\\", "/", TString::kReplaceAll);
    EXPECT_TRUE(map.HasAsset(key)) << "stored under the name as passed, without the completion";
    EXPECT_TRUE(map.HasAsset(c.name));
  }
  EXPECT_EQ(LogText().find("TAssetMap::AddAsset"), std::string::npos) << LogText();
}

TEST_F(Assets, ParameterPartStaysInTheKeyButNotInTheFileName) {
  AddFiles({"sounds/chime.ogg", "tex/bark.png"});
  TAssetMap map;
  map.AddAsset("sounds\\chime?group=2", nullptr, false);
  map.AddAsset("tex/bark?mip", nullptr, false);
  EXPECT_EQ(mLoads, (std::vector<std::string>{"load sound sounds/chime.ogg?group=2",
                                              "load texture tex/bark.png?mip"}));

  // For a sound the cache key follows MakeAssetKey: the name with its parameter part, then ";0;"
  // and the group 2. The map itself is asked with the plain name.
  EXPECT_NE(mManager->FindAsset("sounds/chime?group=2;0;2"), nullptr);
  EXPECT_NE(mManager->FindAsset("tex/bark?mip?mip"), nullptr) << "a texture's key repeats the parameter part";
  EXPECT_TRUE(map.HasAsset("sounds/chime?group=2"));
  EXPECT_NE(map.GetSound<FakeSound>("sounds\\chime?group=2"), nullptr);
  EXPECT_NE(map.GetTexture<FakeTexture>("tex/bark?mip"), nullptr);
}

TEST_F(Assets, LoadFailuresAreLoggedUnlessQuiet) {
  // Three different failures: old.bmp exists but has no known kind, broken.png has a loader that
  // returns null, and dotless exists without an extension. The name "pics/missing" has no file at
  // all.
  AddFiles({"pics/old.bmp", "pics/broken.png", "pics/dotless"});
  mFailing.insert("pics/broken.png");
  struct Case {
    const char* name;
    const char* line;
  } cases[] = {
      {"pics/missing",
       "TAssetMap::AddAsset: Failed to find asset pics/missing with any standard extension "
       "(jpg/jp2/png/anm/xml/ogg/mesh)"},
      {"pics/old.bmp", "TAssetMap::AddAsset: Error loading pics/old.bmp"},
      {"pics/old?x=1", "TAssetMap::AddAsset: Failed to find asset pics/old?x=1 with any standard extension"},
      {"pics/broken", "TAssetMap::AddAsset: Error loading pics/broken.png"},
      {"pics/dotless", "TAssetMap::AddAsset: Error loading pics/dotless"},
  };
  // Quiet has to come first, because the log is never emptied in between: after the loud round
  // each line is there, and the quiet check would find it.
  for (bool quiet : {true, false}) {
    for (const Case& c : cases) {
      TAssetMap map;
      map.AddAsset(c.name, nullptr, quiet);
      EXPECT_FALSE(map.HasAsset(c.name)) << c.name;
      EXPECT_EQ(LogText().find(c.line) != std::string::npos, !quiet) << c.name << (quiet ? " (quiet)" : "");
    }
  }
  // Without a loader the kind cannot load.
  ClearAssetLoaders();
  // With the loaders gone, even a file of a known kind fails, and the map stores nothing for it.
  TAssetMap map;
  map.AddAsset("pics/old.bmp", nullptr, false);
  AddFiles({"pics/ok.jpg"});
  map.AddAsset("pics/ok", nullptr, false);
  EXPECT_FALSE(map.HasAsset("pics/ok"));
  EXPECT_NE(LogText().find("Error loading pics/ok.jpg"), std::string::npos);
}

TEST_F(Assets, GettersCheckTheKindAndAutoLoad) {
  AddFiles({"sfx/bee.ogg", "tex/rose.png", "tex/tulip.png"});
  TAssetMap map;
  // The list of names ends at the null pointer. The temporary vector lives until the call returns,
  // which is long enough for its data.
  map.AddAssets(std::vector<const char*>{"sfx/bee", "tex/rose", nullptr}.data());
  ASSERT_TRUE(map.HasAsset("tex/rose"));

  EXPECT_NE(map.GetTexture<FakeTexture>("tex\\rose"), nullptr);
  EXPECT_NE(map.GetSound<FakeSound>("sfx/bee"), nullptr);
  EXPECT_EQ(map.GetTexture<FakeTexture>("sfx/bee"), nullptr);
  EXPECT_EQ(map.GetSound<FakeSound>("tex/rose"), nullptr);
  EXPECT_EQ(LogText().find("not found"), std::string::npos)
      << "a stored asset of another kind is not reported";

  // The file tulip.png is on disk and indexed, but with auto load off the getter doesn't fetch it
  // and logs the miss.
  EXPECT_EQ(map.GetTexture<FakeTexture>("tex/tulip"), nullptr);
  EXPECT_NE(LogText().find("Texture asset not found: tex/tulip (auto load set to false)"), std::string::npos);
  EXPECT_EQ(map.GetSound<FakeSound>("sfx/wasp"), nullptr);
  EXPECT_NE(LogText().find("Sound asset not found: sfx/wasp"), std::string::npos);

  // From here on a getter loads a missing name itself. For "tex/lily" there is no file, so both
  // the getter and the failed load leave a line in the log.
  map.mAutoLoad = true;
  EXPECT_NE(map.GetTexture<FakeTexture>("tex/tulip"), nullptr);
  EXPECT_EQ(map.GetTexture<FakeTexture>("tex/lily"), nullptr);
  EXPECT_NE(LogText().find("Texture asset not found: tex/lily (auto load set to true)"), std::string::npos);
  EXPECT_NE(LogText().find("Failed to find asset tex/lily"), std::string::npos);
}

TEST_F(Assets, MapsShareLiveAssetsThroughTheCache) {
  AddFiles({"tex/fern.png"});
  // Held by pointer so that the test can destroy this map while the second one lives on.
  auto first = std::make_unique<TAssetMap>();
  first->AddAsset("tex/fern", nullptr, false);
  TAssetMap second;
  second.AddAsset("tex\\fern", nullptr, false);
  EXPECT_EQ(mLoads.size(), 1u) << "the second map found the live asset in the cache";
  EXPECT_EQ(second.GetTexture<FakeTexture>("tex/fern"), first->GetTexture<FakeTexture>("tex/fern"));
  // The cache key is the name as given, and keys compare case-sensitively.
  TAssetMap third;
  // The file is found despite the capitals, but the cache has no entry under this spelling, so a
  // second load takes place.
  third.AddAsset("TEX/FERN", nullptr, false);
  EXPECT_EQ(mLoads.size(), 2u);

  // Once every map has let go, the asset is gone and loads again.
  first.reset();
  // The second map still owns the asset after the first is gone; clearing it takes away the last
  // owner and the entry expires.
  EXPECT_NE(mManager->FindAsset("tex/fern"), nullptr);
  second.Clear();
  EXPECT_EQ(mManager->FindAsset("tex/fern"), nullptr);
  TAssetMap fourth;
  fourth.AddAsset("tex/fern", nullptr, false);
  EXPECT_EQ(mLoads.size(), 3u);

  // A cached asset of another kind under the key is not taken.
  AddFiles({"tex/moss.png"});
  mManager->RegisterAsset("tex/moss", fourth.GetTexture<FakeTexture>("tex/fern"));
  // The local pointer keeps the sound alive, so the cache really offers a live asset of the wrong
  // kind and not an expired entry. The map must then load the texture from its file.
  auto sound = std::make_shared<FakeSound>();
  mManager->RegisterAsset("tex/moss", sound);
  fourth.AddAsset("tex/moss", nullptr, false);
  EXPECT_EQ(mLoads.back(), "load texture tex/moss.png");
  EXPECT_NE(fourth.GetTexture<FakeTexture>("tex/moss"), nullptr);
}

TEST_F(Assets, GivenAssetIsStoredAsItIs) {
  TAssetMap map;
  auto texture = std::make_shared<FakeTexture>("given");
  map.AddAsset("ui\\given", texture, false);
  EXPECT_EQ(map.GetTexture<FakeTexture>("ui/given"), texture);
  EXPECT_TRUE(mLoads.empty());
  EXPECT_EQ(mManager->GetAssetCount(), 0) << "a given asset is not put in the cache";
  map.Clear();
  // Clearing the map gives up its share, and the test's own pointer is the last one.
  EXPECT_EQ(texture.use_count(), 1);
}

}  // namespace
