// Sets the numeric tuning for the length of a test and puts the one before back afterwards.
#pragma once

#include "numeric/kernels/tuning.h"

namespace gt::numeric::kernels {

class TuningGuard {
 public:
  explicit TuningGuard(const NumericTuning& t) : saved_(numeric_tuning()) { set_numeric_tuning(t); }
  ~TuningGuard() { set_numeric_tuning(saved_); }
  TuningGuard(const TuningGuard&) = delete;
  TuningGuard& operator=(const TuningGuard&) = delete;

 private:
  NumericTuning saved_;
};

}  // namespace gt::numeric::kernels
