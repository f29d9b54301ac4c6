// TFlashHost: plays one movie file over the game in an embedded player
// control, with the string table's texts handed to the movie on request.
// While it plays the window manager draws nothing and, in interactive mode,
// mouse input belongs to the movie.
//
// The Linux build has no embedding provider, so Start fails (cursor, flags
// and focus untouched) and callers carry on without the movie.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "engine/services/hosting/embed_provider.h"
#include "engine/ui/window_script.h"

class TFlashHost : public TMovieHost {
 public:
  // The player control's class id, the container window's title.
  static constexpr const char* kPlayerClassId = "{d27cdb6e-ae6d-11cf-96b8-444553540000}";

  explicit TFlashHost(const TString& movieFile);
  ~TFlashHost() override;
  TFlashHost(const TFlashHost&) = delete;
  TFlashHost& operator=(const TFlashHost&) = delete;

  // Makes the control and loads the movie; false leaves everything as before.
  bool Start(bool loop, bool withStrings, bool interactive);
  // Removes the movie and gives the screen back (only after a start that
  // succeeded; otherwise nothing).
  void Stop() override;
  bool IsPlaying() override;
  bool IsReady() override { return true; }
  void SetVariable(const TString& name, const TString& value) override;
  TString GetVariable(const TString& name, const TString& fallback) override;
  // The installed player's major version; 0 when it cannot be asked.
  int GetFlashVersion();

  // The window script's form: no loop.
  bool Start(bool translate, bool allowInput) override { return Start(false, translate, allowInput); }

  bool IsShown() const { return shown_; }
  bool IsInteractive() const { return interactive_; }

  // The window script's factory: every "StartMovie" makes one of these.
  static std::unique_ptr<TMovieHost> Make(const TString& movieFile);

 private:
  bool LoadMovie(bool loop, bool withStrings);
  bool Call(const TString& name, const std::vector<TString>& args, TEmbedValue* result);
  bool Put(const TString& name, const TEmbedValue& value);

  TString movieFile_;
  IEmbedProvider* provider_ = nullptr;  // the one that made the windows
  TEmbedHandle movieWindow_ = 0;
  TEmbedHandle blockerWindow_ = 0;
  TEmbedHandle control_ = 0;
  bool savedCursorVisible_ = true;
  bool interactive_ = false;
  bool shown_ = false;
  int movieWidth_ = 0, movieHeight_ = 0;
};
