// The high-score file reader and the hiscore service's reply readers on
// arbitrary bytes. The first byte picks the form: odd, the rest is a file
// image as it lies on disk; even, the rest is the document text, wrapped
// here into an image with a valid trailer so that the XML reader behind the
// checksum is reached. Then the same bytes are read as service replies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/cipher.h"
#include "engine/core/settings.h"
#include "engine/services/hiscores/hiscores.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TLkHiscores* scores = new TLkHiscores(false);
  static TCipher* cipher = new TCipher(GetEncryptionKey());
  if (size == 0) return 0;
  const std::uint8_t* rest = data + 1;
  const std::size_t restSize = size - 1;
  if (data[0] & 1) {
    scores->ReadImage(rest, restSize);
  } else {
    std::string text(reinterpret_cast<const char*>(rest), restSize);
    const int plain = static_cast<int>(text.size()) + 1;
    std::vector<std::uint8_t> image(
        static_cast<std::size_t>(cipher->Encrypt(text.c_str(), plain, nullptr, 0, false)));
    cipher->Encrypt(text.c_str(), plain, image.data(), static_cast<int>(image.size()), false);
    const std::uint32_t sum = XorFold(image.data(), image.size());
    const std::uint8_t sumBytes[4] = {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                                      static_cast<std::uint8_t>(sum >> 16),
                                      static_cast<std::uint8_t>(sum >> 24)};
    std::uint8_t trailer[8];
    cipher->Encrypt(sumBytes, 4, trailer, 8, false);
    image.insert(image.end(), trailer, trailer + 8);
    scores->ReadImage(image.data(), image.size());
  }
  (void)scores->BuildImage();
  const std::string text(reinterpret_cast<const char*>(rest), restSize);
  scores->CheckReply(text.c_str());
  scores->ParseTables(text.c_str());
  if (scores->ParseScores(text.c_str())) {
    scores->SetParameter(1, "fuzz");
    (void)scores->GetPlayerScore(1, nullptr, nullptr, nullptr, 0);
  }
  return 0;
}
