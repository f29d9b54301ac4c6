// The XML element tree behind every XML file and text of the program.
//
// The reader is deliberately lenient and is not a conforming XML parser: it accepts
// the documents the game ships and writes, collapses white space in text into single
// blanks, keeps unquoted attribute values, treats any end tag as closing the current
// element, and never reports a syntax error. Compressed documents ("ZXML": a 12-byte
// header and one zlib stream) are inflated transparently. Nesting is limited to
// kMaxXmlDepth levels and compressed text to kMaxXmlInflatedBytes, so hostile input
// cannot exhaust the stack or memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/tstring.h"

class TFile;

constexpr int kMaxXmlDepth = 256;
constexpr int kMaxXmlInflatedBytes = 64 * 1024 * 1024;

// The parser's byte source.
class TGetChar {
 public:
  virtual ~TGetChar() = default;
  // Steps back over one byte; returns it, or -1 when the source cannot step back.
  virtual int UngetChar(int byte) = 0;
  // The next byte as 0-255, or -1 at the end.
  virtual int GetChar() = 0;
  virtual void Rewind() = 0;
};

// Bytes of a logical file, read through the file layer.
class TGetCharFile : public TGetChar {
 public:
  explicit TGetCharFile(const TString& name);
  ~TGetCharFile() override;
  int UngetChar(int byte) override;
  int GetChar() override;
  void Rewind() override;
  // Closes the file and opens the name again (only when a file is open).
  virtual void Reopen();
  TFile* GetFile() const { return mFile; }

 private:
  TString mName;
  TFile* mFile = nullptr;
};

// Bytes of a memory block.
class TGetCharString : public TGetChar {
 public:
  TGetCharString(const char* bytes, int length) : mBytes(bytes), mLength(length) {}
  int UngetChar(int byte) override;
  int GetChar() override;
  void Rewind() override { mPosition = 0; }

 private:
  const char* mBytes;
  int mLength;
  int mPosition = 0;
};

class TXmlNode {
 public:
  TXmlNode() = default;
  explicit TXmlNode(const char* name) : mName(name) {}
  virtual ~TXmlNode() = default;
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  // Parser callbacks; a derived class can receive a document as events.
  virtual TXmlNode* AddChild(const char* name);
  virtual void EndElement(const char* token);
  virtual void AppendText(const char* text, int length);
  virtual void AddParsedAttribute(const char* name, const char* value, bool quoted);

  // Parse a document into this node: its top-level elements become children.
  void ParseFile(const TString& name);
  void ParseString(const char* text);

  TString WriteToString();

  TString GetName() const { return mName; }
  TString GetValue() const { return mValue; }
  void SetValue(const TString& text);

  bool HasChildren() const { return !mChildren.empty(); }
  // First child with exactly this name (case-sensitive), or null.
  TXmlNode* FindChild(const char* name) const;
  TString GetChildValue(const char* name) const;
  void ResetChildIterator() { mChildCursor = 0; }
  bool NextChild(TString& name, TXmlNode*& child);

  TString GetAttribute(const char* name, bool* quoted = nullptr) const;
  void ResetAttributeIterator() { mAttributeCursor = 0; }
  bool NextAttribute(TString& name, TString& value);
  void SetAttribute(const char* name, const TString& value);
  void SetAttributeInt(const char* name, int value);

  // Inflates and parses a "ZXML" block; false (and nothing parsed) when the
  // block is damaged or claims more text than the limit.
  bool ParseCompressed(const char* block, int size);

 private:
  struct Attribute {
    TString name;
    TString value;
    bool quoted;
  };
  struct ParseContext;
  enum class TagResult { kChildWithContent, kChildWithoutContent, kEndTag, kEndOfInput };

  void ParseContent(ParseContext& context);
  TagResult ParseTag(ParseContext& context, TXmlNode*& child);
  void ParseSource(TGetChar& source);
  void Write(TString& out, int indent) const;

  TString mValue;
  int mValueLength = 0;
  int mOutputSizeHint = 4096;
  TString mName;
  std::vector<std::unique_ptr<TXmlNode>> mChildren;
  std::size_t mChildCursor = 0;
  std::vector<Attribute> mAttributes;
  std::size_t mAttributeCursor = 0;
};

// Inflating a "ZXML" block: a 12-byte header ("ZXML", compressed length,
// text length, both 32-bit little-endian) and one zlib stream. kShorter and
// kLonger: the stream held less, or more, text than the header claims (the
// text is then what was inflated, at most the claimed length). kFailed: a
// damaged stream or a header claiming more than kMaxXmlInflatedBytes (the
// reason is in *why, for a log line).
enum class TZxmlResult { kOk, kShorter, kLonger, kFailed };
TZxmlResult InflateZxml(const char* block, int size, std::string* text, std::string* why);

// The text escaped for output: bytes below 32 and from 128 up as decimal
// references (one per byte), & < > " ' as named references.
TString XmlEscape(const TString& text);

// Decodes references in place: "&#<digits>;" becomes one byte (the value modulo
// 256; "&#x<hex>;" likewise), and the five named references their characters.
// A reference to byte 0 is dropped, and "&" that does not start a well-formed
// reference stays. Returns the new length; beganWithReference tells whether a
// reference was decoded at the first character.
int XmlDecodeEntities(char* text, int length, bool* beganWithReference);
