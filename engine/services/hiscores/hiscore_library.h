// The optional hiscore client library, "lkservlet_stub.so" in the install
// folder: when present (with every export the client calls), the hiscore
// requests go through it instead of HTTP. Texts are zero-terminated; the
// handle is the value CreateLocalServer returned. Its replies use the same
// XML form as the service's.
#pragma once

extern "C" {
using THiscoreCreateLocalServer = void* (*)();
using THiscoreSetServerInfo = void (*)(void* handle, const char* gameHandle, const char* cipherKey,
                                       const char* const* modeNames, int modeCount,
                                       const char* const* medalNames, int medalCount);
using THiscoreLoadServerDefFile = void (*)(void* handle);
using THiscoreRequestCategoryInformation = void (*)(void* handle, const char* gameHandle);
using THiscoreRequestScores = void* (*)(void* handle, const char* gameHandle, const char* gameMode,
                                        const char* table, const char* accountName);
using THiscoreSubmitScore = void (*)(void* handle, const char* gameHandle, const char* gameMode,
                                     const char* accountName, const char* password, const char* guid,
                                     const char* version, const char* gameData, int score,
                                     const char* cipherKey, const char* extra);
using THiscoreSubmitMedals = void (*)(void* handle, const char* gameHandle, const char* gameMode,
                                      const char* accountName, const char* password, const char* medals,
                                      const char* cipherKey);
using THiscoreGetStatus = int (*)(void* handle);
using THiscoreGetContents = const char* (*)(void* handle);
using THiscoreFreeLocalServer = void (*)(void* handle);
}

inline constexpr const char* kHiscoreLibraryName = "lkservlet_stub.so";
