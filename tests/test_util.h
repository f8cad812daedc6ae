// Helpers shared by the tests: a temporary folder and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace meteotab::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as a data folder text: its path with a closing "/".
  std::string folder() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);  // "" when missing

}  // namespace meteotab::testing
