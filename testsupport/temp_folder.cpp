// Temporary folders made with mkdtemp and removed recursively.
#include "testsupport/temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gt::testsupport {
namespace fs = std::filesystem;

// Makes a uniquely named folder, resolves the file helpers against its path and deletes the tree
// on destruction; the derived class also switches the working folder, which the whole process
// shares.
TempFolder::TempFolder() : TempFolder(fs::temp_directory_path().string()) {}

TempFolder::TempFolder(const std::string& parent) {
  std::string pattern = (fs::path(parent) / "gauss-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so it needs a mutable string, and that string is the real
  // path only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
  const fs::path p = file(name);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream f(file(name), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempFolder::exists(const std::string& name) const {
  struct stat st;
  // lstat looks at the link itself, so a dangling link counts as existing.
  return lstat(file(name).c_str(), &st) == 0;
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

WorkingFolder::WorkingFolder() : previous_(fs::current_path().string()) {
  fs::current_path(path());
}

WorkingFolder::WorkingFolder(const std::string& parent)
    : TempFolder(parent), previous_(fs::current_path().string()) {
  fs::current_path(path());
}

// Runs before the base destructor, so the switch back comes before the folder's removal.
WorkingFolder::~WorkingFolder() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

}  // namespace gt::testsupport
