// What the GL device's source files share: the GL headers, the entry points
// loaded when the device opens, the surface record and the bits that mark GL
// state to send again. Only the GL device's own files include it.
#pragma once

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "engine/sys/gl/gl_device.h"
#include "engine/sys/sdl/window.h"

// Dirty categories of GL state.
inline constexpr uint32_t kDirtyBlend = 1u << 0;
// The bits combine into dirty_; code that changes GL behind the device's cached state sets the
// matching ones, and a forgotten bit would leave later drawing with the wrong state.
inline constexpr uint32_t kDirtyRaster = 1u << 1;
inline constexpr uint32_t kDirtyLighting = 1u << 2;
inline constexpr uint32_t kDirtyTexEnv = 1u << 3;
inline constexpr uint32_t kDirtyTexture = 1u << 4;
inline constexpr uint32_t kDirtyTransform = 1u << 5;
inline constexpr uint32_t kDirtyViewport = 1u << 6;
// Set after the framebuffer binding has been changed for a copy, a fill or a read, so the next
// draw binds its own target again.
inline constexpr uint32_t kDirtyFbo = 1u << 7;

// Entry points reached through gl_. They are looked up by name at run time, and each stays null
// until Load has run.
struct TGlDevice::Fns {
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
  PFNGLGENERATEMIPMAPPROC GenerateMipmap = nullptr;
  PFNGLSECONDARYCOLORPOINTERPROC SecondaryColorPointer = nullptr;

  // Looks up each entry point by its core name, with no fallback to an extension name. One missing
  // function makes the result false, although the pointers that were found stay set.
  bool Load(sys::Window* w) {
    auto get = [w](const char* n) { return w->GetGlProcAddress(n); };
    GenFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    DeleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    BindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    FramebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(get("glFramebufferTexture2D"));
    FramebufferRenderbuffer =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    CheckFramebufferStatus =
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    GenRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    DeleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    BindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    RenderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    BlitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
    GenerateMipmap = reinterpret_cast<PFNGLGENERATEMIPMAPPROC>(get("glGenerateMipmap"));
    SecondaryColorPointer = reinterpret_cast<PFNGLSECONDARYCOLORPOINTERPROC>(get("glSecondaryColorPointer"));
    return GenFramebuffers && DeleteFramebuffers && BindFramebuffer && FramebufferTexture2D &&
           FramebufferRenderbuffer && CheckFramebufferStatus && GenRenderbuffers && DeleteRenderbuffers &&
           BindRenderbuffer && RenderbufferStorage && BlitFramebuffer && GenerateMipmap &&
           SecondaryColorPointer;
  }
};

// Holds either a texture or a renderbuffer, not both: AddTexture fills the first, the z-buffer
// branch of CreateSurface the second. Lock, copy and fill test texture to turn z-buffers away.
struct TGlDevice::Surface : TGfxSurfaceRecord {
  GLuint texture = 0;       // colour surfaces
  GLuint renderbuffer = 0;  // z-buffers
  // Stays 0 until FramebufferFor first needs it, so surfaces that are only sampled or copied never
  // own one.
  GLuint fbo = 0;           // made when drawn into
  // When true, each write to level 0 must be followed by RefreshMipmaps, or the smaller levels
  // keep the old picture.
  bool mip = false;
  // Meaningful only while the surface is locked; Unlock uploads exactly this rectangle.
  TGfxRect lockRect;
  // Pixels in the surface's own format, not ARGB. It covers only the locked rows, but each row is
  // a full desc.pitch long.
  std::vector<uint8_t> lockBuffer;
  // Sampler parameters last given to the texture object.
  GLint minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
};

// The result is null for an id that has no surface, so callers test it before use.
inline TGlDevice::Surface* TGlDevice::Find(TGfxSurfaceId id) const { return FindSurface<Surface>(id); }
