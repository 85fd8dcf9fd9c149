#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace Bincoder::Testing {

inline std::string Ones(std::size_t Count) {
  return std::string(Count, '1');
}

// The code of rank r in a table of n symbols: r "1"s and a "0", or n - 1 "1"s for the last rank.
inline std::string RankCode(std::size_t Rank) {
  return Ones(Rank) + "0";
}

inline std::span<const std::uint8_t> Bytes(std::string_view Text) {
  return {reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()};
}

// A folder of one test's own under /tmp, removed with all it holds.
class TTempFolder {
 public:
  TTempFolder() {
    char Template[] = "/tmp/bincoder-test-XXXXXX";
    if (mkdtemp(Template) != nullptr) Path = Template;
  }
  ~TTempFolder() {
    std::error_code Ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, Ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // Empty when the folder could not be made.
  std::string Path;
};

}  // namespace Bincoder::Testing
