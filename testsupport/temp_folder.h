// Temporary folders for tests: a fresh folder under the system's temporary folder (or under a
// folder the test names) that is removed with everything in it when the object goes, and the same
// made the working folder for its life.
// Invariant: path() names a folder that exists from construction until destruction.
#pragma once

#include <string>
#include <vector>

namespace gt::testsupport {

class TempFolder {
 public:
  TempFolder();  // throws std::runtime_error when no folder can be made
  explicit TempFolder(const std::string& parent);  // the same under `parent`
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` as the file `name`, making the folders on its way.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // the whole file; empty when missing
  bool exists(const std::string& name) const;       // anything by that name, links not followed
  std::vector<std::string> names() const;           // the names in the folder, sorted

 private:
  std::string path_;
};

// A fresh temporary folder that is the working folder while the object lives; the previous
// working folder comes back afterwards.
class WorkingFolder : public TempFolder {
 public:
  WorkingFolder();
  explicit WorkingFolder(const std::string& parent);
  ~WorkingFolder();

 private:
  std::string previous_;
};

}  // namespace gt::testsupport
