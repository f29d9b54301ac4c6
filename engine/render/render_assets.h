// The asset kinds of the rendering layer (textures, animated textures and
// models), made known to the asset maps so that names ending ".png", ".jpg",
// ".jp2", ".xml", ".anm" and ".mesh" load through them. Called once at engine
// start-up, before any asset map loads.
#pragma once

void RegisterRenderAssetLoaders();
