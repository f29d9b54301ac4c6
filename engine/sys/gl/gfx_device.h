// The display device as the engine's display code sees it: a DirectDraw-7 and
// Direct3D-7 shaped set of surfaces, render states and draw calls. Two backends
// exist: the OpenGL one (gl_device.h) and a recording one for logic tests
// (recording_device.h). Everything here is plain C++: no GL or SDL types leak out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Results follow the HRESULT convention: negative is a failure. The failure codes
// carry the numeric values the engine's error lines have always printed.
using TGfxResult = int32_t;

constexpr TGfxResult kGfxOk = 0;
constexpr TGfxResult kGfxFalse = 1;  // success, but "not done"
constexpr TGfxResult kGfxErrFail = static_cast<TGfxResult>(0x80004005u);
constexpr TGfxResult kGfxErrPointer = static_cast<TGfxResult>(0x80004003u);
constexpr TGfxResult kGfxErrInvalidArg = static_cast<TGfxResult>(0x80070057u);
constexpr TGfxResult kGfxErrOutOfMemory = static_cast<TGfxResult>(0x8007000Eu);
constexpr TGfxResult kGfxErrNoExclusiveMode = static_cast<TGfxResult>(0x887600E1u);
constexpr TGfxResult kGfxErrInvalidRect = static_cast<TGfxResult>(0x88760096u);
constexpr TGfxResult kGfxErrOutOfVideoMemory = static_cast<TGfxResult>(0x8876017Cu);
constexpr TGfxResult kGfxErrSurfaceLost = static_cast<TGfxResult>(0x887601C2u);
constexpr TGfxResult kGfxErrWasStillDrawing = static_cast<TGfxResult>(0x8876021Cu);
constexpr TGfxResult kGfxErrNoPaletteAttached = static_cast<TGfxResult>(0x8876023Cu);
constexpr TGfxResult kGfxErrExclusiveModeAlreadySet = static_cast<TGfxResult>(0x88760245u);
constexpr TGfxResult kGfxErrWrongMode = static_cast<TGfxResult>(0x8876024Bu);
constexpr TGfxResult kGfxErrUnsupportedMode = static_cast<TGfxResult>(0x8876024Eu);
constexpr TGfxResult kGfxErrSurfaceNotInVidMem = static_cast<TGfxResult>(0x887602EBu);
constexpr TGfxResult kGfxErrSceneEndFailed = static_cast<TGfxResult>(0x887602FBu);
constexpr TGfxResult kGfxErrNoDevice = static_cast<TGfxResult>(0x88760300u);

inline bool GfxFailed(TGfxResult r) { return r < 0; }
inline bool GfxSucceeded(TGfxResult r) { return r >= 0; }

// Surface handles. 0 is "no surface".
using TGfxSurfaceId = uint32_t;
constexpr TGfxSurfaceId kGfxNoSurface = 0;
// A surface id never handed out before, by any device of this process (so an
// id kept past its device can never name another device's surface).
TGfxSurfaceId GfxNewSurfaceId();

struct TGfxRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const TGfxRect&, const TGfxRect&) = default;
};

// Pixel format flags.
constexpr uint32_t kGfxPfAlphaPixels = 0x00001;
constexpr uint32_t kGfxPfRgb = 0x00040;
constexpr uint32_t kGfxPfZBuffer = 0x00400;
constexpr uint32_t kGfxPfLuminance = 0x20000;

struct TGfxPixelFormat {
  uint32_t flags = 0;
  int32_t bitCount = 0;  // for a z-buffer: its depth in bits
  uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  friend bool operator==(const TGfxPixelFormat&, const TGfxPixelFormat&) = default;
  bool IsEmpty() const { return flags == 0 && bitCount == 0; }
};

// The formats the engine asks for by name.
TGfxPixelFormat GfxFormatA8R8G8B8();
TGfxPixelFormat GfxFormatX8R8G8B8();
TGfxPixelFormat GfxFormatA4R4G4B4();
TGfxPixelFormat GfxFormatA1R5G5B5();
TGfxPixelFormat GfxFormatR5G6B5();
TGfxPixelFormat GfxFormatZ(int bits);

// Surface capabilities.
constexpr uint32_t kGfxCapsPrimary = 0x0001;
constexpr uint32_t kGfxCapsOffscreenPlain = 0x0002;
constexpr uint32_t kGfxCapsTexture = 0x0004;
constexpr uint32_t kGfxCaps3DDevice = 0x0008;
constexpr uint32_t kGfxCapsZBuffer = 0x0010;
constexpr uint32_t kGfxCapsVideoMemory = 0x0020;
constexpr uint32_t kGfxCapsSystemMemory = 0x0040;
constexpr uint32_t kGfxCapsFlip = 0x0080;
constexpr uint32_t kGfxCapsComplex = 0x0100;
constexpr uint32_t kGfxCapsMipmap = 0x0200;
constexpr uint32_t kGfxCapsHintAntialias = 0x0400;
constexpr uint32_t kGfxCapsBackBuffer = 0x0800;

struct TGfxSurfaceDesc {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t caps = 0;
  bool hasFormat = false;  // otherwise the display's format
  TGfxPixelFormat format;
  int32_t pitch = 0;          // bytes per row, filled in by the device
  int32_t textureStage = -1;  // set when the device keeps separate texture memories
  int32_t mipLevels = 1;      // filled in by the device
};

struct TGfxLockedRect {
  void* bits = nullptr;
  int32_t pitch = 0;  // bytes
  TGfxPixelFormat format;
  int32_t width = 0, height = 0;
};

struct TGfxMode {
  int32_t width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
};

struct TGfxAdapterInfo {
  bool hasGuid = false;
  uint32_t guid[4] = {0, 0, 0, 0};
  std::string name;
};

struct TGfxIdentifier {
  std::string driver;
  std::string description;
  uint32_t versionHigh = 0, versionLow = 0;
  uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
  uint32_t guid[4] = {0, 0, 0, 0};
};

// Render depths a device supports.
constexpr uint32_t kGfxDepth8 = 0x800;
constexpr uint32_t kGfxDepth16 = 0x400;
constexpr uint32_t kGfxDepth24 = 0x200;
constexpr uint32_t kGfxDepth32 = 0x100;

struct TGfxDeviceDesc {
  std::string name;
  uint32_t guid[4] = {0, 0, 0, 0};
  uint32_t renderDepths = 0;
  bool gouraudRgb = false;
  bool specularGouraudRgb = false;
  bool hardwareRasterization = false;
  bool hardwareTransformAndLight = false;
  bool separateTextureMemories = false;
  bool squareTexturesOnly = false;
  int32_t maxTextureAspectRatio = 0;  // 0: no limit
  int32_t maxTextureWidth = 0, maxTextureHeight = 0;
  // A fixed block describing the device for the log, and the adapter's.
  std::vector<uint8_t> descBytes;
  std::vector<uint8_t> adapterCapsBytes;
};

// Render states. The values each state takes follow the enums below.
enum class TGfxRS : int {
  ZEnable,
  ZWriteEnable,
  ZFunc,
  AlphaBlendEnable,
  SrcBlend,
  DestBlend,
  AlphaTestEnable,
  AlphaRef,
  AlphaFunc,
  CullMode,
  ShadeMode,
  SpecularEnable,
  Clipping,
  Lighting,
  Ambient,
  ColorVertex,
  NormalizeNormals,
  DiffuseMaterialSource,
  AmbientMaterialSource,
  SpecularMaterialSource,
  EmissiveMaterialSource,
  TextureFactor,
  Wrap0,
  Antialias,
  Count
};

enum class TGfxTSS : int {
  ColorOp,
  ColorArg1,
  ColorArg2,
  AlphaOp,
  AlphaArg1,
  AlphaArg2,
  AddressU,
  AddressV,
  MagFilter,
  MinFilter,
  MipFilter,
  Count
};

enum TGfxBlend : uint32_t {
  kGfxBlendZero = 1,
  kGfxBlendOne,
  kGfxBlendSrcColor,
  kGfxBlendInvSrcColor,
  kGfxBlendSrcAlpha,
  kGfxBlendInvSrcAlpha,
  kGfxBlendDestAlpha,
  kGfxBlendInvDestAlpha,
  kGfxBlendDestColor,
  kGfxBlendInvDestColor
};
enum TGfxTexOp : uint32_t {
  kGfxTopDisable = 1,
  kGfxTopSelectArg1,
  kGfxTopSelectArg2,
  kGfxTopModulate,
  kGfxTopModulate2x,
  kGfxTopModulate4x,
  kGfxTopAdd
};
enum TGfxTexArg : uint32_t {
  kGfxTaDiffuse = 0,
  kGfxTaCurrent = 1,
  kGfxTaTexture = 2,
  kGfxTaTFactor = 3,
  kGfxTaSpecular = 4,
  kGfxTaComplement = 0x10,
  kGfxTaAlphaReplicate = 0x20,
  kGfxTaSelectMask = 0x0F
};
enum TGfxAddress : uint32_t { kGfxAddressWrap = 1, kGfxAddressMirror = 2, kGfxAddressClamp = 3 };
enum TGfxFilter : uint32_t { kGfxFilterPoint = 1, kGfxFilterLinear = 2 };
enum TGfxMipFilter : uint32_t { kGfxMipNone = 1, kGfxMipPoint = 2, kGfxMipLinear = 3 };
enum TGfxCull : uint32_t { kGfxCullNone = 1, kGfxCullCW = 2, kGfxCullCCW = 3 };
enum TGfxShade : uint32_t { kGfxShadeFlat = 1, kGfxShadeGouraud = 2 };
enum TGfxCmp : uint32_t {
  kGfxCmpNever = 1,
  kGfxCmpLess,
  kGfxCmpEqual,
  kGfxCmpLessEqual,
  kGfxCmpGreater,
  kGfxCmpNotEqual,
  kGfxCmpGreaterEqual,
  kGfxCmpAlways
};
enum TGfxMaterialSource : uint32_t { kGfxMcsMaterial = 0, kGfxMcsColor1 = 1, kGfxMcsColor2 = 2 };
enum TGfxAntialias : uint32_t { kGfxAntialiasNone = 0, kGfxAntialiasSortIndependent = 2 };

// Flexible vertex formats; every vertex is 32 bytes.
constexpr uint32_t kGfxFvfXyz = 0x002;
constexpr uint32_t kGfxFvfXyzRhw = 0x004;
constexpr uint32_t kGfxFvfNormal = 0x010;
constexpr uint32_t kGfxFvfReserved1 = 0x020;
constexpr uint32_t kGfxFvfDiffuse = 0x040;
constexpr uint32_t kGfxFvfSpecular = 0x080;
constexpr uint32_t kGfxFvfTex1 = 0x100;
constexpr uint32_t kGfxFvfVertex = 0x112;    // position, normal, u v (lit by the device)
constexpr uint32_t kGfxFvfLVertex = 0x1E2;   // position, reserved, diffuse, specular, u v
constexpr uint32_t kGfxFvfTLVertex = 0x1C4;  // screen x y z rhw, diffuse, specular, u v
constexpr size_t kGfxVertexSize = 32;

enum TGfxPrimitive : int {
  kGfxPointList = 1,
  kGfxLineList,
  kGfxLineStrip,
  kGfxTriangleList,
  kGfxTriangleStrip,
  kGfxTriangleFan
};

enum class TGfxTransform : int { World, View, Projection };

// Clear flags.
constexpr uint32_t kGfxClearTarget = 1;
constexpr uint32_t kGfxClearZBuffer = 2;
constexpr uint32_t kGfxClearStencil = 4;

struct TGfxViewport {
  int32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
  friend bool operator==(const TGfxViewport&, const TGfxViewport&) = default;
};

struct TGfxColorValue {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const TGfxColorValue&, const TGfxColorValue&) = default;
};
struct TGfxMaterial {
  TGfxColorValue diffuse, ambient, specular, emissive;
  float power = 0;
  friend bool operator==(const TGfxMaterial&, const TGfxMaterial&) = default;
};

// Counts for one frame (from one present to the next).
struct TGfxFrameStats {
  uint32_t drawCalls = 0;       // draws that reached the hardware, after batching
  uint32_t primitiveCalls = 0;  // draw requests made by the engine
  uint32_t stateChanges = 0;    // render state, stage state, texture, transform, viewport changes
  uint32_t textureChanges = 0;  // subset of stateChanges
  uint32_t vertices = 0;
};

// One window/display: the desktop the device sees and what fits on it.
struct TGfxDesktop {
  int32_t width = 0, height = 0;
  int32_t colors = -1;  // -1: more than 256 colours
  int32_t bitsPerPixel = 32;
  int32_t refreshRate = 0;
};

class TGfxDevice {
 public:
  virtual ~TGfxDevice();

  // --- Display object ("DirectDraw") ---------------------------------------
  virtual TGfxDesktop GetDesktop() = 0;
  // Display devices that full-screen set-up walks through.
  virtual std::vector<TGfxAdapterInfo> EnumerateAdapters() = 0;
  // Opens the display object on an adapter; -1 is the default display driver.
  virtual TGfxResult Open(int adapter) = 0;
  virtual bool IsOpen() const = 0;
  // Releases every surface and the display object; the window goes back to normal.
  virtual void Close() = 0;
  virtual TGfxResult SetCooperativeLevel(bool fullScreenExclusive, bool preserveFpu) = 0;
  virtual TGfxResult TestCooperativeLevel() = 0;
  virtual uint64_t GetTotalVideoMemory() = 0;
  virtual std::vector<TGfxMode> EnumerateModes() = 0;
  virtual TGfxResult SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
  virtual void RestoreDisplayMode() = 0;
  // Shapes the window for a window of the given client size (unless embedded) or
  // for full screen.
  virtual void PrepareWindow(bool fullScreen, int width, int height, bool embedded) = 0;
  // Creates the primary surface; with a flip chain also its back buffer.
  virtual TGfxResult CreatePrimary(bool flipChain, bool antialiasHint, TGfxSurfaceId* front) = 0;
  virtual TGfxResult GetAttachedBackBuffer(TGfxSurfaceId front, TGfxSurfaceId* back) = 0;
  virtual TGfxResult CreateSurface(const TGfxSurfaceDesc& desc, TGfxSurfaceId* out) = 0;
  // Texture creation that may round the size up (returned in width/height).
  virtual TGfxResult CreateTexture(int* width, int* height, const TGfxPixelFormat& format, bool mipmaps,
                                   TGfxSurfaceId* out) = 0;
  virtual void ReleaseSurface(TGfxSurfaceId id) = 0;
  virtual TGfxResult GetSurfaceDesc(TGfxSurfaceId id, TGfxSurfaceDesc* desc) = 0;
  virtual TGfxResult IsLost(TGfxSurfaceId id) = 0;
  virtual TGfxResult RestoreSurface(TGfxSurfaceId id) = 0;
  virtual TGfxResult RestoreAllSurfaces() = 0;
  virtual TGfxResult AttachZBuffer(TGfxSurfaceId target, TGfxSurfaceId zbuffer) = 0;
  // A null rectangle means the whole surface.
  virtual TGfxResult Lock(TGfxSurfaceId id, const TGfxRect* rect, TGfxLockedRect* out) = 0;
  virtual TGfxResult Unlock(TGfxSurfaceId id) = 0;
  // Copy with stretch when the rectangles differ in size; null means whole surface.
  virtual TGfxResult Blt(TGfxSurfaceId dst, const TGfxRect* dstRect, TGfxSurfaceId src,
                         const TGfxRect* srcRect) = 0;
  virtual TGfxResult BltFast(TGfxSurfaceId dst, int x, int y, TGfxSurfaceId src, const TGfxRect* srcRect) = 0;
  // Fills with a value already packed in the surface's format.
  virtual TGfxResult ColorFill(TGfxSurfaceId dst, const TGfxRect* rect, uint32_t packed) = 0;
  // Loads 32-bit A8R8G8B8 pixels (rows pitchPixels apart) into a texture, every mip level.
  virtual TGfxResult LoadTexture(TGfxSurfaceId id, const uint8_t* pixels, int pitchPixels, int width,
                                 int height, bool linearMipFilter) = 0;
  virtual void EvictManagedTextures() = 0;
  // Presenting: windowed blit of the back surface into the window, or a flip.
  virtual TGfxResult ShowBackBuffer(TGfxSurfaceId front, TGfxSurfaceId back, bool windowed) = 0;
  virtual TGfxResult GetFlipStatus(TGfxSurfaceId front) = 0;
  virtual TGfxResult GetBltStatus(TGfxSurfaceId surface) = 0;
  virtual void WaitForVerticalBlank() = 0;

  // --- 3D device ("Direct3D") ----------------------------------------------
  virtual std::vector<TGfxDeviceDesc> EnumerateDevices() = 0;
  virtual std::vector<TGfxPixelFormat> EnumerateZBufferFormats(int device) = 0;
  virtual std::vector<TGfxPixelFormat> EnumerateTextureFormats() = 0;
  virtual TGfxResult GetIdentifier(TGfxIdentifier* out) = 0;
  virtual TGfxResult CreateDevice(int device, TGfxSurfaceId renderTarget) = 0;
  virtual void ReleaseDevice() = 0;
  virtual bool HasDevice() const = 0;
  virtual TGfxSurfaceId GetRenderTarget() = 0;
  virtual TGfxResult BeginScene() = 0;
  virtual TGfxResult EndScene() = 0;
  virtual TGfxResult SetRenderState(TGfxRS state, uint32_t value) = 0;
  virtual uint32_t GetRenderState(TGfxRS state) const = 0;
  virtual TGfxResult SetTextureStageState(int stage, TGfxTSS state, uint32_t value) = 0;
  virtual uint32_t GetTextureStageState(int stage, TGfxTSS state) const = 0;
  virtual TGfxResult SetTexture(int stage, TGfxSurfaceId id) = 0;
  virtual TGfxSurfaceId GetTexture(int stage) const = 0;
  // Row-vector matrices (a point is a row vector multiplied from the left), row-major.
  virtual TGfxResult SetTransform(TGfxTransform which, const float m[16]) = 0;
  virtual void GetTransform(TGfxTransform which, float m[16]) const = 0;
  virtual TGfxResult SetViewport(const TGfxViewport& vp) = 0;
  virtual TGfxViewport GetViewport() const = 0;
  virtual TGfxResult SetMaterial(const TGfxMaterial& m) = 0;
  virtual TGfxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
  virtual TGfxResult DrawPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t count) = 0;
  virtual TGfxResult DrawIndexedPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                          const uint16_t* indices, uint32_t indexCount) = 0;

  // --- Measurement and test hooks -------------------------------------------
  // Counts since the last present; LastFrameStats is the previous complete frame.
  virtual TGfxFrameStats GetFrameStats() const = 0;
  virtual TGfxFrameStats GetLastFrameStats() const = 0;
  // Sends pending batched draws to the hardware.
  virtual void Flush() = 0;
  // Loses every surface as a real device loss would: contents are gone, the
  // surfaces report lost until restored, the cooperative level test fails once.
  virtual void SimulateDeviceLoss() = 0;
};

// Counts the primitives of a draw from its vertex count (0 for unknown types).
uint32_t GfxPrimitiveCount(int type, uint32_t vertexCount);

// Short names for log lines and test messages.
const char* GfxRenderStateName(TGfxRS s);
const char* GfxStageStateName(TGfxTSS s);
