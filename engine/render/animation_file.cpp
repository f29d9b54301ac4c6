/*
 * Reads animation files from a block of bytes into a TAnimationRecord, in XML form (plain, or
 * compressed behind "ZXML") or in binary form. Both readers fill the record as they go and stop at
 * the first thing they cannot accept, so after a false return it may be half filled. Each finished
 * frame passes through NoteFrameSize, which keeps the record's largest width and height, and is
 * then moved into the list. The binary reader takes its fields from TByteReader, which checks the
 * remaining length before it touches a byte. A file without a script gets the one
 * MakeDefaultAnimationScript builds from the frame count, so that step comes after the frames.
 */
#include "engine/render/animation_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/files/xml.h"

namespace {

// Must run before the frame is added to the list: the log line uses the list's size as the frame's
// number, which is then its index counted from 0.
void NoteFrameSize(TAnimationRecord* record, const TAnimFrame& frame, const TString& assetName) {
  record->maxFrameWidth = std::max(record->maxFrameWidth, frame.w);
  record->maxFrameHeight = std::max(record->maxFrameHeight, frame.h);
  // Once per file: the frames still load (the script counts them by
  // place); their far edges are held to the range when used.
  if (!frame.FitsCoordinates() && !record->rangeLogged) {
    record->rangeLogged = true;
    LogPrintf(
        "Animation %s: frame %d (x %d, y %d, w %d, h %d) reaches past the coordinate range; its far "
        "edges are cut there",
        assetName, static_cast<int>(record->frames.size()), frame.x, frame.y, frame.w, frame.h);
  }
}

// Reads up to six blank-separated numbers into a transform; the ones not
// given keep the identity's values.
void ReadTransform(const TString& text, float out[6]) {
  // Starting from the identity also drops a transform inherited from the previous frame: "2 0 0 2"
  // gives {2, 0, 0, 2, 0, 0}, whatever offsets that frame had.
  static constexpr float kIdentity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  std::copy(kIdentity, kIdentity + 6, out);
  const char* p = text.CStr();
  for (int i = 0; i < 6; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    // Ends the loop after trailing blanks too; otherwise an empty piece of text would be converted
    // and replace an identity value.
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    out[i] = TString(start, static_cast<int>(p - start)).ToFloat();
  }
}

// ---- the binary form -----------------------------------------------------------

// A bounds-checked reader of little-endian fields.
class TByteReader {
 public:
  TByteReader(const char* bytes, std::size_t size)
      : p_(reinterpret_cast<const unsigned char*>(bytes)), left_(size) {}

  std::size_t Left() const { return left_; }
  // Moves on only when the four bytes match, so a caller can test for an optional block and carry
  // on from the same place if it is absent.
  bool Magic(const char* four) {
    if (left_ < 4 || std::memcmp(p_, four, 4) != 0) return false;
    Skip(4);
    return true;
  }
  bool Int(int32_t* out) {
    uint32_t v;
    if (!Uint(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  // Builds the value from single bytes, so neither the host's byte order nor the alignment of the
  // block matters: 01 02 00 00 reads as 513.
  bool Uint(uint32_t* out) {
    if (left_ < 4) return false;
    *out = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
    Skip(4);
    return true;
  }
  bool Float(float* out) {
    uint32_t v;
    if (!Uint(&v)) return false;
    // Copies the bits as they are; a converting cast would turn the bit pattern into a number of
    // that size instead.
    std::memcpy(out, &v, sizeof v);
    return true;
  }
  // A 32-bit length and that many bytes; a length of 0 or less is empty.
  bool String(TString* out) {
    int32_t length;
    if (!Int(&length)) return false;
    // Tested before the cast to an unsigned size below, where a negative length would become a
    // huge one.
    if (length <= 0) {
      *out = TString();
      return true;
    }
    if (static_cast<std::size_t>(length) > left_) return false;
    *out = TString(reinterpret_cast<const char*>(p_), length);
    Skip(static_cast<std::size_t>(length));
    return true;
  }
  // The one place where the position moves. Comparing first keeps left_ from wrapping below zero.
  bool Skip(std::size_t n) {
    if (n > left_) return false;
    p_ += n;
    left_ -= n;
    return true;
  }

 private:
  // Points into the caller's block, which must outlive the reader; left_ counts the bytes from
  // here to its end.
  const unsigned char* p_;
  std::size_t left_;
};

}  // namespace

// For 3 frames the body is delay(60); frames{1,2,3}; with the script counting from 1 while the
// record's list counts from 0. For 0 frames the frames line is left out.
TString MakeDefaultAnimationScript(int frameCount) {
  TString script("function DoAnim()\n    delay(60);\n");
  if (frameCount > 0) {
    script += "    frames{";
    for (int i = 1; i <= frameCount; ++i) {
      if (i > 1) script += ',';
      script += TString::Format("%d", i);
    }
    script += "};\n";
  }
  script += "end\n";
  return script;
}

bool ReadAnimationXml(const char* bytes, std::size_t size, const TString& assetName,
                      TAnimationRecord* record) {
  TXmlNode document;
  if (size >= 4 && std::memcmp(bytes, "ZXML", 4) == 0) {
    // ParseCompressed takes an int length, so a larger block is turned down before the cast could
    // change its value.
    if (size > static_cast<std::size_t>(INT32_MAX) ||
        !document.ParseCompressed(bytes, static_cast<int>(size))) {
      LogPrintf("Animation %s does not contain a sequence node", assetName);
      return false;
    }
  } else {
    // The parser reads to the first zero byte; a block without one is copied.
    const std::string text(bytes, size);
    document.ParseString(text.c_str());
  }

  const TXmlNode* sequence = document.FindChild("sequence");
  if (!sequence) {
    LogPrintf("Animation %s does not contain a sequence node", assetName);
    return false;
  }
  record->sequenceName = sequence->GetAttribute("name");
  record->source = sequence->GetAttribute("source");

  const TXmlNode* img = sequence->FindChild("img");
  if (!img) {
    LogPrintf("Animation %s does not contain an img node", assetName);
    return false;
  }
  // regx decides for both coordinates: a regy given without it is not read.
  if (!img->GetAttribute("regx").IsEmpty()) {
    record->imageRegX = img->GetAttribute("regx").ToInt();
    record->imageRegY = img->GetAttribute("regy").ToInt();
  }
  record->imageWidth = img->GetAttribute("w").ToInt();
  record->imageHeight = img->GetAttribute("h").ToInt();
  record->imageName = img->GetAttribute("name");
  record->maskName = img->GetAttribute("mask");

  TXmlNode* framelist = sequence->FindChild("framelist");
  if (!framelist) {
    LogPrintf("Animation %s does not contain a framelist node", assetName);
    return false;
  }
  record->frames.clear();
  framelist->ResetChildIterator();
  TString name;
  TXmlNode* node = nullptr;
  while (framelist->NextChild(name, node)) {
    if (name != TString("frame")) continue;
    TAnimFrame frame;
    // A frame starts with the registration point and transform of the one before, so a file need
    // give them only where they change: after a frame with regx 10 and regy 20, one without regx
    // also gets (10, 20). Rectangle, name, alpha and anchors are not carried over.
    if (!record->frames.empty()) {
      const TAnimFrame& previous = record->frames.back();
      frame.regX = previous.regX;
      frame.regY = previous.regY;
      std::copy(previous.xform, previous.xform + 6, frame.xform);
    }
    frame.x = node->GetAttribute("x").ToInt();
    frame.y = node->GetAttribute("y").ToInt();
    frame.w = node->GetAttribute("w").ToInt();
    frame.h = node->GetAttribute("h").ToInt();
    frame.name = node->GetAttribute("name");
    const TString alpha = node->GetAttribute("alpha");
    // A missing alpha means fully opaque, even after a frame that was translucent.
    frame.alpha = alpha.IsEmpty() ? 1.0f : alpha.ToFloat();
    const TString regx = node->GetAttribute("regx");
    if (!regx.IsEmpty()) {
      frame.regX = regx.ToInt();
      frame.regY = node->GetAttribute("regy").ToInt();
    }
    const TString xform = node->GetAttribute("xform");
    if (!xform.IsEmpty()) ReadTransform(xform, frame.xform);
    TString childName;
    TXmlNode* child = nullptr;
    node->ResetChildIterator();
    while (node->NextChild(childName, child)) {
      if (childName != TString("anchor")) continue;
      TAnimAnchor anchor;
      anchor.name = child->GetAttribute("name");
      anchor.x = child->GetAttribute("x").ToInt();
      anchor.y = child->GetAttribute("y").ToInt();
      frame.anchors.push_back(std::move(anchor));
    }
    NoteFrameSize(record, frame, assetName);
    record->frames.push_back(std::move(frame));
  }
  // An XML file without frames fails, while the binary reader accepts a frame count of 0.
  if (record->frames.empty()) {
    LogPrintf("Animation %s does not contain any frames!", assetName);
    return false;
  }

  if (const TXmlNode* script = sequence->FindChild("script")) {
    // The attribute wins over the node's text. A script node with neither leaves the script empty;
    // the default is only for files without the node.
    record->script = script->GetAttribute("luascript");
    if (record->script.IsEmpty()) record->script = script->GetValue();
  } else {
    record->script = MakeDefaultAnimationScript(record->GetFrameCount());
  }
  return true;
}

bool ReadAnimationAnm(const char* bytes, std::size_t size, const TString& assetName,
                      TAnimationRecord* record) {
  TByteReader in(bytes, size);
  // Logs the reason and returns false, so each check below can leave the reader in one statement.
  auto broken = [&assetName](const char* what) {
    LogPrintf("Animation %s is broken: %s", assetName, what);
    return false;
  };
  if (!in.Magic("ANIM")) return broken("no ANIM block");
  uint32_t unused = 0, version = 0;
  if (!in.Uint(&unused) || !in.Uint(&version)) return broken("the file ends early");
  if (!in.String(&record->sequenceName) || !in.String(&record->source)) return broken("the file ends early");
  if (!in.Magic("IMGN")) return broken("no IMGN block");
  int32_t image[4];
  for (int32_t& v : image) {
    if (!in.Int(&v)) return broken("the file ends early");
  }
  record->imageRegX = image[0];
  record->imageRegY = image[1];
  record->imageWidth = image[2];
  record->imageHeight = image[3];
  // Version 1 has 16 more bytes between the image numbers and names; they are passed over to keep
  // the following fields in step.
  if (version == 1 && !in.Skip(16)) return broken("the file ends early");
  if (!in.String(&record->imageName) || !in.String(&record->maskName)) return broken("the file ends early");
  if (!in.Magic("FRMS")) return broken("no FRMS block");
  int32_t count = 0;
  if (!in.Int(&count)) return broken("the file ends early");
  // Each frame takes at least its six integers, alpha, transform, name
  // length and anchor count: no count beyond what the bytes can hold.
  const std::size_t smallestFrame = 6 * 4 + (version > 1 ? 4 : 0) + 6 * 4 + 4 + 4;
  if (count < 0) return broken("a negative frame count");
  // Checked before reserve, so a damaged count cannot ask for a huge list. From version 2 on a
  // frame takes at least 24 + 4 + 24 + 4 + 4 = 60 bytes, so 600 remaining bytes allow at most 10
  // frames. Dividing avoids a product that could overflow.
  if (static_cast<std::size_t>(count) > in.Left() / smallestFrame) return broken("the file ends early");
  record->frames.clear();
  record->frames.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TAnimFrame frame;
    int32_t v[6];
    for (int32_t& x : v) {
      if (!in.Int(&x)) return broken("the file ends early");
    }
    frame.regX = v[0];
    frame.regY = v[1];
    frame.x = v[2];
    frame.y = v[3];
    frame.w = v[4];
    frame.h = v[5];
    // Below version 2 the field does not exist and the frame keeps its default alpha of 1.
    if (version > 1 && !in.Float(&frame.alpha)) return broken("the file ends early");
    // All six values are stored for each frame, so nothing is inherited here; kNoTransform in the
    // first marks a frame without a transform.
    for (float& f : frame.xform) {
      if (!in.Float(&f)) return broken("the file ends early");
    }
    if (!in.String(&frame.name)) return broken("the file ends early");
    int32_t anchors = 0;
    if (!in.Int(&anchors)) return broken("the file ends early");
    if (anchors < 0) return broken("a negative anchor count");
    // An anchor takes at least 12 bytes: x, y and the length of its name. This bounds the resize
    // below.
    if (static_cast<std::size_t>(anchors) > in.Left() / 12) return broken("the file ends early");
    frame.anchors.resize(static_cast<std::size_t>(anchors));
    for (TAnimAnchor& anchor : frame.anchors) {
      if (!in.Int(&anchor.x) || !in.Int(&anchor.y) || !in.String(&anchor.name))
        return broken("the file ends early");
    }
    NoteFrameSize(record, frame, assetName);
    record->frames.push_back(std::move(frame));
  }
  if (in.Magic("SCRP")) {
    if (!in.String(&record->script)) return broken("the file ends early");
  } else {
    record->script = MakeDefaultAnimationScript(record->GetFrameCount());
  }
  return true;
}
