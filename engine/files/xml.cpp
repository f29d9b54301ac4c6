/*
 * Reads XML text into a tree of nodes and writes such a tree back as text. A byte source feeds a
 * tokenizer that splits on whitespace and on '<', '>' and '=', then decodes references.
 * ParseContent and ParseTag call each other to turn the tokens into children, attributes and text,
 * sharing one context for the current token, the depth and the stop flag. Input that begins with
 * "ZXML" is inflated in memory and then takes the same path. The parser is lenient: end tags are
 * not matched by name, and input that ends early keeps the nodes built so far.
 */
#include "engine/files/xml.h"

#include <zlib.h>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/files/file.h"

// ---------------------------------------------------------------------------
// Byte sources

TGetCharFile::TGetCharFile(const TString& name) : mName(name) {
  mFile = FileOpen(name.CStr(), kFileReadBinary);
}

TGetCharFile::~TGetCharFile() { FileClose(mFile); }

// Steps the file back one byte. The argument is not stored, only returned, so it has to be the
// byte that was read last.
int TGetCharFile::UngetChar(int byte) {
  if (!mFile) return -1;
  FileSeek(mFile, -1, kSeekCurrent);
  return byte;
}

int TGetCharFile::GetChar() { return FileGetChar(mFile); }

void TGetCharFile::Rewind() { FileSeek(mFile, 0, kSeekStart); }

void TGetCharFile::Reopen() {
  if (!mFile) return;
  FileClose(mFile);
  mFile = FileOpen(mName.CStr(), kFileReadBinary);
}

int TGetCharString::UngetChar(int byte) {
  if (mPosition == 0) return -1;
  --mPosition;
  return byte;
}

int TGetCharString::GetChar() {
  if (mPosition >= mLength) return -1;
  // Where char is signed, a byte such as 0xFF would come out as -1 without the cast and be taken
  // for the end of the text.
  return static_cast<unsigned char>(mBytes[mPosition++]);
}

// ---------------------------------------------------------------------------
// Escaping and references

TString XmlEscape(const TString& text) {
  TString out;
  out.Reserve(static_cast<int>(text.Length()) + 16);
  const char* p = text.CStr();
  for (unsigned i = 0; i < text.Length(); ++i) {
    auto byte = static_cast<unsigned char>(p[i]);
    // Escapes bytes, not characters: the UTF-8 pair C3 A9 becomes "&#195;&#169;", which
    // XmlDecodeEntities turns back into the same two bytes. The longest reference, "&#255;", needs
    // 7 bytes with its zero and so fits the buffer.
    if (byte < 32 || byte >= 128) {
      char reference[8];
      int n = std::snprintf(reference, sizeof reference, "&#%u;", byte);
      out.Append(reference, n);
      continue;
    }
    switch (byte) {
      case '&': out.Append("&amp;", 5); break;
      case '<': out.Append("&lt;", 4); break;
      case '>': out.Append("&gt;", 4); break;
      case '"': out.Append("&quot;", 6); break;
      case '\'': out.Append("&apos;", 6); break;
      default: out += static_cast<char>(byte); break;
    }
  }
  return out;
}

namespace {

struct NamedReference {
  const char* text;  // after the "&"
  int length;
  char character;
};
const NamedReference kNamedReferences[] = {
    {"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"quot;", 5, '"'}, {"apos;", 5, '\''},
};

// A numeric reference "&#digits;" or "&#xhex;" starting at text[i]; returns the
// bytes it spans (0 when it is not well formed) and its value.
int ParseNumericReference(const char* text, int length, int i, unsigned& value) {
  int p = i + 2;  // after "&#"
  bool hex = p < length && (text[p] == 'x' || text[p] == 'X');
  if (hex) ++p;
  int digits = 0;
  value = 0;
  while (p < length && digits < 10) {
    char c = text[p];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    // The mask keeps ten hex digits from overflowing and leaves the low byte intact, which is all
    // that XmlDecodeEntities uses.
    value = (value * (hex ? 16 : 10) + digit) & 0xFFFFFF;
    ++digits;
    ++p;
  }
  // With no digits, more than ten, or no closing ';' the span is 0 and the caller keeps the '&' as
  // plain text. For "&#65;" at i = 0, p stops at 4 and the span is 5.
  if (digits == 0 || p >= length || text[p] != ';') return 0;
  return p + 1 - i;
}

}  // namespace

// Decodes in place: a reference takes at least four bytes and yields at most one, so the write
// position never passes the read position. "a&lt;b" (6 bytes) becomes "a<b" and 3 is returned.
// There is one pass only, so "&amp;lt;" ends as "&lt;" and is not decoded again.
int XmlDecodeEntities(char* text, int length, bool* beganWithReference) {
  if (beganWithReference) *beganWithReference = false;
  int out = 0;
  for (int i = 0; i < length;) {
    if (text[i] != '&') {
      text[out++] = text[i++];
      continue;
    }
    int span = 0;
    int produced = -1;  // the decoded byte, or -1 for none
    if (i + 1 < length && text[i + 1] == '#') {
      unsigned value;
      span = ParseNumericReference(text, length, i, value);
      // A value whose low byte is 0 still has a span, so its text is consumed, but it produces no
      // byte.
      if (span) produced = static_cast<int>(value % 256) == 0 ? -1 : static_cast<int>(value % 256);
    } else {
      for (const NamedReference& ref : kNamedReferences) {
        if (i + 1 + ref.length <= length &&
            std::memcmp(text + i + 1, ref.text, static_cast<std::size_t>(ref.length)) == 0) {
          span = 1 + ref.length;
          produced = static_cast<unsigned char>(ref.character);
          break;
        }
      }
    }
    if (!span) {
      text[out++] = text[i++];
      continue;
    }
    if (i == 0 && beganWithReference) *beganWithReference = true;
    if (produced >= 0) text[out++] = static_cast<char>(produced);
    i += span;
  }
  // If nothing got shorter there is no room for a terminating zero, so callers go by the returned
  // length.
  if (out < length) text[out] = '\0';
  return out;
}

// ---------------------------------------------------------------------------
// Tokenizer

namespace {

struct XmlChar {
  unsigned char bytes[4];
  int count = 0;  // 0 at the end of the source
};

XmlChar ReadXmlChar(TGetChar& source) {
  XmlChar c;
  int first = source.GetChar();
  if (first < 0) return c;
  c.bytes[c.count++] = static_cast<unsigned char>(first);
  // The lead byte gives the number of bytes that follow: 0xE2 is at least 0xE0 but below 0xF0, so
  // two more are read. Those bytes are not checked, and a character cut off by the end of the
  // source is returned with the bytes it has.
  int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
  for (int i = 0; i < extra; ++i) {
    int next = source.GetChar();
    if (next < 0) break;
    c.bytes[c.count++] = static_cast<unsigned char>(next);
  }
  return c;
}

void UnreadXmlChar(TGetChar& source, const XmlChar& c) {
  // The sources can only step back over what they have just delivered, so this has to run before
  // anything else is read.
  for (int i = c.count - 1; i >= 0; --i) source.UngetChar(c.bytes[i]);
}

bool IsXmlSpace(const XmlChar& c) {
  if (c.count == 1) {
    unsigned char b = c.bytes[0];
    return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
  }
  // The UTF-8 byte order mark counts as whitespace, so one at the start of a file does not become
  // part of the first token.
  return c.count == 3 && c.bytes[0] == 0xEF && c.bytes[1] == 0xBB && c.bytes[2] == 0xBF;
}

bool IsDelimiter(const XmlChar& c) {
  return c.count == 1 && (c.bytes[0] == '<' || c.bytes[0] == '>' || c.bytes[0] == '=');
}

struct XmlToken {
  std::string text;
  bool quoted = false;
  bool fromReference = false;
  bool end = false;  // the source ended before a token began

  // A delimiter written as a reference is text: without the flag, a lone "&lt;" in an element's
  // content would open a tag.
  bool Is(char c) const { return !fromReference && text.size() == 1 && text[0] == c; }
};

// Sets end only when nothing but whitespace was left. A token cut short by the end of the source
// is still returned, and the next call reports the end. A '"' opens a quoted token only as the
// first character; inside quotes whitespace and delimiters are ordinary text.
void GetToken(TGetChar& source, XmlToken& token) {
  token.text.clear();
  token.quoted = false;
  token.fromReference = false;
  token.end = false;

  XmlChar c;
  do {
    c = ReadXmlChar(source);
    if (c.count == 0) {
      token.end = true;
      return;
    }
  } while (IsXmlSpace(c));

  if (IsDelimiter(c)) {
    token.text.assign(1, static_cast<char>(c.bytes[0]));
    return;
  }
  if (c.count == 1 && c.bytes[0] == '"') {
    token.quoted = true;
    for (;;) {
      c = ReadXmlChar(source);
      if (c.count == 0 || (c.count == 1 && c.bytes[0] == '"')) break;
      token.text.append(reinterpret_cast<const char*>(c.bytes), static_cast<std::size_t>(c.count));
    }
  } else {
    token.text.append(reinterpret_cast<const char*>(c.bytes), static_cast<std::size_t>(c.count));
    for (;;) {
      c = ReadXmlChar(source);
      if (c.count == 0) break;
      if (IsXmlSpace(c) || IsDelimiter(c)) {
        UnreadXmlChar(source, c);
        // Splits the '/' off a token that runs into "/>". For "<br/>" the token "br/" becomes
        // "br", and the source is left just before the '/', so the next tokens are "/" and ">". A
        // token that is only "/" is kept whole, or it would be put back forever.
        if (c.bytes[0] == '>' && token.text.size() > 1 && token.text.back() == '/') {
          source.UngetChar('/');
          token.text.pop_back();
        }
        break;
      }
      token.text.append(reinterpret_cast<const char*>(c.bytes), static_cast<std::size_t>(c.count));
    }
  }
  // References are decoded after the split, so a space or delimiter written as one stays inside
  // its token: "a&#32;b" is a single token.
  if (token.text.find('&') != std::string::npos) {
    int length =
        XmlDecodeEntities(token.text.data(), static_cast<int>(token.text.size()), &token.fromReference);
    token.text.resize(static_cast<std::size_t>(length));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Parser

struct TXmlNode::ParseContext {
  TGetChar& source;
  // The whole recursion shares this buffer, so text needed after the next GetToken has to be
  // copied out first, as ParseTag does with pendingName.
  XmlToken token;
  int depth = 0;
  bool stopped = false;
};

// The node owns the child. The returned pointer stays valid while more children are added, because
// the vector moves only the unique_ptrs.
TXmlNode* TXmlNode::AddChild(const char* name) {
  mChildren.push_back(std::make_unique<TXmlNode>(name));
  return mChildren.back().get();
}

void TXmlNode::EndElement(const char*) {}

// Content arrives one token at a time and is joined with single spaces, so "one   two" is stored
// as "one two".
void TXmlNode::AppendText(const char* text, int length) {
  if (mValueLength > 0) {
    mValue += ' ';
    ++mValueLength;
  }
  mValue.Append(text, length);
  mValueLength += length;
}

void TXmlNode::AddParsedAttribute(const char* name, const char* value, bool quoted) {
  mAttributes.push_back(Attribute{TString(name), TString(value), quoted});
}

// Reads up to this element's end tag. The node that parsing starts on acts as a container: the
// document's outermost element becomes its child.
void TXmlNode::ParseContent(ParseContext& context) {
  XmlToken& token = context.token;
  for (;;) {
    if (context.stopped) return;
    GetToken(context.source, token);
    if (token.end || token.text.empty()) return;
    if (token.Is('<')) {
      TXmlNode* child = nullptr;
      TagResult result = ParseTag(context, child);
      // The end tag read here closes this element, so returning lets the parent's loop go on with
      // the next sibling.
      if (result == TagResult::kEndTag || result == TagResult::kEndOfInput) return;
      if (result == TagResult::kChildWithContent && child) {
        if (context.depth >= kMaxXmlDepth) {
          LogPrintf("XML nested deeper than %d elements: the rest of the document is ignored", kMaxXmlDepth);
          // Each ParseContent still on the stack tests this flag before it reads another token, so
          // all levels return. The child that was too deep stays in the tree with its attributes
          // but without content.
          context.stopped = true;
          return;
        }
        ++context.depth;
        child->ParseContent(context);
        --context.depth;
      }
      continue;
    }
    AppendText(token.text.data(), static_cast<int>(token.text.size()));
  }
}

// Runs after '<' has been read and consumes the tag through its '>'. For <a b="1"/> it adds child
// "a", holds "b" as the pending name, stores "1" at the value, then holds "/" as pending, which at
// '>' means that no content follows.
TXmlNode::TagResult TXmlNode::ParseTag(ParseContext& context, TXmlNode*& child) {
  XmlToken& token = context.token;
  child = nullptr;
  GetToken(context.source, token);
  if (token.end) return TagResult::kEndOfInput;
  if (!token.text.empty() && token.text[0] == '/') {
    EndElement(token.text.c_str());
    do {
      GetToken(context.source, token);
    } while (!token.end && !token.Is('>'));
    return TagResult::kEndTag;
  }

  child = AddChild(token.text.c_str());
  // Tested before the loop because the next GetToken overwrites the name. These forms have no end
  // tag, so reading content for them would swallow the elements that follow as their children.
  bool declaration = token.text == "?xml" || token.text == "!DOCTYPE" || token.text.rfind("!--", 0) == 0;
  bool expectingValue = false;
  std::string pendingName;
  for (;;) {
    GetToken(context.source, token);
    if (token.end) return TagResult::kEndOfInput;
    if (token.Is('>')) {
      if (declaration || (!pendingName.empty() && (pendingName[0] == '/' || pendingName[0] == '?'))) {
        EndElement(">");
        return TagResult::kChildWithoutContent;
      }
      return TagResult::kChildWithContent;
    }
    if (token.Is('=')) {
      expectingValue = true;
      continue;
    }
    if (expectingValue) {
      if (child) child->AddParsedAttribute(pendingName.c_str(), token.text.c_str(), token.quoted);
      expectingValue = false;
      pendingName.clear();
      continue;
    }
    // A name with no '=' after it is replaced by the next one and adds no attribute.
    pendingName = token.text;
  }
}

void TXmlNode::ParseSource(TGetChar& source) {
  ParseContext context{source, XmlToken{}};
  context.token.text.reserve(256);
  ParseContent(context);
}

void TXmlNode::ParseFile(const TString& name) {
  TGetCharFile source(name);
  TFile* file = source.GetFile();
  if (!file) return;
  char magic[4];
  if (FileRead(file, magic, 4) == 4 && std::memcmp(magic, "ZXML", 4) == 0) {
    source.Reopen();
    std::string whole;
    if (!FileReadAll(name, whole)) {
      LogPrintf("compressed XML %s could not be read", name);
      return;
    }
    if (!ParseCompressed(whole.data(), static_cast<int>(whole.size())))
      LogPrintf("compressed XML %s is damaged and was not loaded", name);
    return;
  }
  // The four bytes read for the signature test belong to the document when it is plain text, so
  // parsing has to start over from the first byte.
  source.Rewind();
  ParseSource(source);
}

void TXmlNode::ParseString(const char* text) {
  if (!text) return;
  std::size_t length = std::strlen(text);
  if (length >= 4 && std::memcmp(text, "ZXML", 4) == 0) {
    if (!ParseCompressed(text, static_cast<int>(length)))
      LogPrintf("compressed XML text is damaged and was not loaded");
    return;
  }
  TGetCharString source(text, static_cast<int>(length));
  ParseSource(source);
}

// The 12-byte header holds a 4-byte signature, which is left to the caller to test, then the
// compressed length and the text length, both little-endian. On kFailed the text is empty and why
// says what went wrong; both pointers must be valid.
TZxmlResult InflateZxml(const char* block, int size, std::string* text, std::string* why) {
  text->clear();
  if (!block || size < 12) {
    *why = "shorter than its header";
    return TZxmlResult::kFailed;
  }
  auto le32 = [](const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
  };
  const std::int32_t compressedLength = le32(block + 4);
  const std::int32_t textLength = le32(block + 8);
  // Checked before the buffer is allocated, since the size comes straight from the header. A
  // length with its top bit set shows up as negative here.
  if (compressedLength < 0 || textLength < 0 || textLength > kMaxXmlInflatedBytes) {
    *why = std::string(
        TString::Format("stream of %d bytes claims %d bytes of text", compressedLength, textLength).CStr());
    return TZxmlResult::kFailed;
  }
  // Only the bytes that are present are inflated.
  const uLong available = static_cast<uLong>(size - 12);
  const uLong sourceLength =
      static_cast<uLong>(compressedLength) < available ? static_cast<uLong>(compressedLength) : available;
  text->assign(static_cast<std::size_t>(textLength), '\0');
  uLongf produced = static_cast<uLongf>(textLength);
  const int status = uncompress(reinterpret_cast<Bytef*>(text->data()), &produced,
                                reinterpret_cast<const Bytef*>(block + 12), sourceLength);
  // zlib reports a buffer error when the output is full before the stream ends. With a claimed
  // length of 10 and a stream of 50 bytes, produced is 10 and those 10 bytes are kept as kLonger.
  // A claimed length of 0 is excluded because it would match without any text.
  const bool bufferFilled =
      status == Z_BUF_ERROR && produced == static_cast<uLongf>(textLength) && textLength > 0;
  if (status != Z_OK && !bufferFilled) {
    *why = std::string(TString::Format("zlib status %d", status).CStr());
    text->clear();
    return TZxmlResult::kFailed;
  }
  text->resize(static_cast<std::size_t>(produced));
  if (bufferFilled) return TZxmlResult::kLonger;
  return produced < static_cast<uLongf>(textLength) ? TZxmlResult::kShorter : TZxmlResult::kOk;
}

bool TXmlNode::ParseCompressed(const char* block, int size) {
  if (!block || size < 12) return true;  // a block shorter than its header parses as empty
  std::string text, why;
  // A header that claims less text than the stream holds fills its buffer:
  // those bytes are parsed. Any other failure is a failed load.
  if (InflateZxml(block, size, &text, &why) == TZxmlResult::kFailed) {
    LogPrintf("compressed XML refused or could not be inflated (%s)", why.c_str());
    return false;
  }
  TGetCharString source(text.data(), static_cast<int>(text.size()));
  ParseSource(source);
  return true;
}

// ---------------------------------------------------------------------------
// Access

void TXmlNode::SetValue(const TString& text) {
  mValue = text;
  // Has to follow mValue: AppendText uses it to decide on a separating space, and Write skips the
  // value when it is 0.
  mValueLength = static_cast<int>(text.Length());
}

// Returns the first child of that name, compared with case, or null. The node keeps ownership.
TXmlNode* TXmlNode::FindChild(const char* name) const {
  for (const auto& child : mChildren)
    if (std::strcmp(child->mName.CStr(), name) == 0) return child.get();
  return nullptr;
}

TString TXmlNode::GetChildValue(const char* name) const {
  TXmlNode* child = FindChild(name);
  // A missing child and a child without text both give an empty string; FindChild tells them
  // apart.
  return child ? child->mValue : TString();
}

// Walks the children with a cursor kept in the node, so loops over the same node share one
// position. At the end it returns false and leaves name and child untouched.
bool TXmlNode::NextChild(TString& name, TXmlNode*& child) {
  if (mChildCursor >= mChildren.size()) return false;
  child = mChildren[mChildCursor++].get();
  name = child->mName;
  return true;
}

// When the attribute is missing, quoted is not written, so the caller has to set it beforehand.
// Parsing stores repeated names as they come; the first one is found here and is also the one
// SetAttribute changes.
TString TXmlNode::GetAttribute(const char* name, bool* quoted) const {
  for (const Attribute& attribute : mAttributes) {
    if (std::strcmp(attribute.name.CStr(), name) == 0) {
      if (quoted) *quoted = attribute.quoted;
      return attribute.value;
    }
  }
  return TString();
}

bool TXmlNode::NextAttribute(TString& name, TString& value) {
  if (mAttributeCursor >= mAttributes.size()) return false;
  const Attribute& attribute = mAttributes[mAttributeCursor++];
  name = attribute.name;
  value = attribute.value;
  return true;
}

void TXmlNode::SetAttribute(const char* name, const TString& value) {
  for (Attribute& attribute : mAttributes) {
    if (std::strcmp(attribute.name.CStr(), name) == 0) {
      attribute.value = value;
      // Values set in code are written in quotes, so one with spaces is read back as a single
      // token.
      attribute.quoted = true;
      return;
    }
  }
  mAttributes.push_back(Attribute{TString(name), value, true});
}

void TXmlNode::SetAttributeInt(const char* name, int value) {
  SetAttribute(name, TString::Format("%d", value));
}

// ---------------------------------------------------------------------------
// Writer

void TXmlNode::Write(TString& out, int indent) const {
  TString pad;
  for (int i = 0; i < indent; ++i) pad += ' ';
  out += pad;
  out += '<';
  out += mName;
  for (const Attribute& attribute : mAttributes) {
    out += '\n';
    out += pad;
    out.Append("    ", 4);
    out += XmlEscape(attribute.name);
    out += '=';
    // An attribute that was parsed without quotes is written without them again.
    if (attribute.quoted) out += '"';
    out += XmlEscape(attribute.value);
    if (attribute.quoted) out += '"';
  }
  out.Append(">\n", 2);
  if (mValueLength != 0) {
    out += pad;
    // Line breaks inside the value are written as "&#10;", so they are not confused with the
    // layout's own line breaks, which the tokenizer skips.
    out += XmlEscape(mValue);
    out += '\n';
  }
  for (const auto& child : mChildren) child->Write(out, indent + 4);
  out += pad;
  out.Append("</", 2);
  out += XmlEscape(mName);
  out.Append(">\n", 2);
}

TString TXmlNode::WriteToString() {
  TString out;
  out.Reserve(mOutputSizeHint);
  Write(out, 0);
  // Remembers the larger size so that the next write of this node can reserve enough at once.
  if (static_cast<int>(out.Length()) > mOutputSizeHint) mOutputSizeHint = static_cast<int>(out.Length()) + 1;
  return out;
}
