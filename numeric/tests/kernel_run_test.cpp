// How the stages call the kernels: each fault a kernel returns becomes its run-time error, and
// the run's progress indicator hears the kernels' progress.
#include "numeric/kernel_run.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "numeric/kernels/kernels.h"
#include "platform/progress.h"
#include "text/run_error.h"

namespace gt::numeric {
namespace {

using kernels::Fault;

TEST(KernelRun, EachFaultEndsWithItsRunError) {
  const std::pair<Fault, const char*> cases[] = {
      {Fault::InvalidOperation, "EInvalidOp: Invalid floating point operation"},
      {Fault::DivisionByZero, "EZeroDivide: Division by zero"},
      {Fault::Overflow, "EOverflow: Floating point overflow"},
  };
  for (const auto& [fault, error] : cases) {
    try {
      // An exception of another type is not caught here and ends the whole test, so the later
      // pairs would go unchecked.
      throw_on_fault(fault);
      // Reached only when the call returns normally; the failure is non-fatal, so the remaining
      // faults are still tried.
      ADD_FAILURE() << error << ": no error";
    } catch (const text::RunError& e) {
      EXPECT_STREQ(e.what(), error);
    }
  }
  EXPECT_NO_THROW(throw_on_fault(Fault::None));
}

// Keeps each reported share in arrival order, so a missing, repeated or reordered report shows up
// in the comparison.
class Recorded final : public platform::Progress {
 public:
  void update(double done) override { shares.push_back(done); }
  std::vector<double> shares;
};

TEST(KernelRun, TheRunsIndicatorHearsTheKernelsProgress) {
  Recorded progress;
  const kernels::KernelSetup setup = kernel_setup(2, &progress);
  EXPECT_EQ(setup.processors, 2u);
  // A request for zero processors comes out as one.
  EXPECT_EQ(kernel_setup(0, nullptr).processors, 1u);
  EXPECT_GE(machine_threads(), 1u);
  // Three rows of four, the right-hand side last. The pivots come out as 4, 2 and 0.5, none of
  // them zero, so the solve ends without a fault.
  std::vector<long double> ab = {2, 1, 1, 1, 3, 2, 1, 1, 4, 0, 0, 1};
  std::vector<long double> c(3), x(3);
  EXPECT_EQ(kernels::solve_complete_pivoting(3, ab.data(), 4, c.data(), x.data(), setup).fault,
            Fault::None);
  // After each of the two steps.
  EXPECT_EQ(progress.shares, (std::vector<double>{kernels::elimination_done(1, 3),
                                                  kernels::elimination_done(2, 3)}));
  // With no indicator the callback stays null.
  EXPECT_TRUE(kernel_setup(1, nullptr).progress.call == nullptr);
}

}  // namespace
}  // namespace gt::numeric
