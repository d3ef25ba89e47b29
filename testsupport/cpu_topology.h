// A CPU topology tree (cpuN/topology/physical_package_id and core_id, as under
// /sys/devices/system/cpu) in a fresh temporary folder, read by the processor counts while the
// object lives; the system's own tree is read again afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cpu_count.h"
#include "platform/test_seams.h"
#include "testsupport/temp_folder.h"

namespace gt::testsupport {

class CpuTopology {
 public:
  CpuTopology() : root_(folder_.path()) { platform::test_seams().cpu_topology = root_.string(); }
  ~CpuTopology() { platform::test_seams().cpu_topology = platform::TestSeams{}.cpu_topology; }
  CpuTopology(const CpuTopology&) = delete;
  CpuTopology& operator=(const CpuTopology&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Writes `contents` to the file at `relative`, making its folders.
  void put(const std::string& relative, const std::string& contents) const {
    const std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << contents;
  }
  // Records logical processor `cpu` as on core `core` of package `package`.
  void add_cpu(int cpu, int package, int core) const {
    const std::string dir = "cpu" + std::to_string(cpu) + "/topology/";
    put(dir + "physical_package_id", std::to_string(package) + "\n");
    put(dir + "core_id", std::to_string(core) + "\n");
  }

 private:
  TempFolder folder_;
  std::filesystem::path root_;
};

}  // namespace gt::testsupport
