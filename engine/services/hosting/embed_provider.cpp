/*
 * Keeps the provider pointer that hosts fetch at each start; IsDisplayBroken reads its setting
 * afresh.
 */
#include "engine/services/hosting/embed_provider.h"

#include "engine/core/settings.h"

namespace {
IEmbedProvider* gProvider = nullptr;
}

void SetEmbedProvider(IEmbedProvider* provider) { gProvider = provider; }
IEmbedProvider* GetEmbedProvider() { return gProvider; }

bool IsDisplayBroken() { return GetConfig("dxbroken").ToInt() != 0; }
