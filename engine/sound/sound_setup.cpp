#include "engine/files/asset_manager.h"
#include "engine/platform/platform.h"
#include "engine/sound/data_source.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"

void InstallSound(TSoundMaker maker) {
  if (!maker) maker = [] { return std::make_unique<TSoundManager>(); };
  TPlatform::SetSoundMaker(std::move(maker));
  RegisterOggDataSourceBuilder();
  TAssetLoader loader;
  loader.classId = &TSound::ClassId;
  // The same key TSound::Get files the sound under (preloaded, group -1
  // unless the parameters name one), so both find one cached sound.
  loader.makeKey = [](const TString& fullName, const TString& parameters) {
    TString name = fullName;
    const int question = name.FindChar('?');
    if (question >= 0) name = name.Substring(0, question);
    int group = -1;
    const int at = parameters.Find("group=");
    if (at >= 0) group = parameters.Substring(at + 6).ToInt();
    return TSound::MakeKey(name, true, group);
  };
  loader.load = [](const TString& loadName) -> std::shared_ptr<TAsset> {
    return TSound::Get(loadName, true, -1);
  };
  SetAssetLoader(TAssetKind::kSound, std::move(loader));
}
