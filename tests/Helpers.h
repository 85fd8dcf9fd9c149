#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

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

inline std::string WholeFile(const std::filesystem::path& Path) {
  std::ifstream File(Path);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// A cgroup of one test's own right below the process's own, for the Controller: in v1's
// hierarchy of that controller, or else in v2's, with one file set (a file name and its value).
// Removed at the end; a process in it must have left.
class TOwnCgroup {
 public:
  using TSetting = std::pair<const char*, std::string>;

  TOwnCgroup(const std::string& Controller, const TSetting& InVersion1,
             const TSetting& InVersion2) {
    std::istringstream Groups(WholeFile("/proc/self/cgroup"));
    for (std::string Line; std::getline(Groups, Line);) {
      const std::size_t First = Line.find(':'), Second = Line.find(':', First + 1);
      if (Second == std::string::npos) continue;
      // Built in steps: GCC 12 takes "," + a substring for an overlapping copy at -O3.
      std::string Controllers = ",";
      Controllers.append(Line, First + 1, Second - First - 1).append(",");
      const auto Own = std::filesystem::path(Line.substr(Second + 1)).relative_path();
      if (Controllers.find("," + Controller + ",") != std::string::npos) {
        Version1 = Make(std::filesystem::path("/sys/fs/cgroup") / Controller / Own, InVersion1);
      } else if (Controllers == ",," &&
                 std::filesystem::exists("/sys/fs/cgroup/cgroup.controllers")) {
        Make("/sys/fs/cgroup" / Own, InVersion2);
      }
      if (!Path.empty()) return;
    }
  }
  ~TOwnCgroup() {
    if (!Path.empty()) rmdir(Path.c_str());
  }
  TOwnCgroup(const TOwnCgroup&) = delete;
  TOwnCgroup& operator=(const TOwnCgroup&) = delete;

  // Moves this process into the group, and back to the one it came from.
  void Enter() const { std::ofstream(Path / "cgroup.procs") << getpid() << std::flush; }
  void Leave() const {
    std::ofstream(Path.parent_path() / "cgroup.procs") << getpid() << std::flush;
  }

  // Empty, with Why set, where no group could be made.
  std::filesystem::path Path;
  bool Version1 = false;
  std::string Why = "this process is in no cgroup of that controller";

 private:
  bool Make(const std::filesystem::path& Parent, const TSetting& Setting) {
    const std::filesystem::path Group = Parent / ("bincoder-test-" + std::to_string(getpid()));
    if (mkdir(Group.c_str(), 0755) != 0) {
      Why = "cannot make " + Group.string() + ": " + std::strerror(errno);
      return false;
    }
    std::ofstream(Group / Setting.first) << Setting.second;
    if (WholeFile(Group / Setting.first) != Setting.second + "\n") {
      Why = "cannot set " + (Group / Setting.first).string();
      rmdir(Group.c_str());
      return false;
    }
    Path = Group;
    return true;
  }
};

}  // namespace Bincoder::Testing
