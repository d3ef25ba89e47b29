// Eigen's LU decompositions on the kernels' systems (bench_systems.h), the yardstick of the
// kernels: FullPivLU::solve against the complete-pivoting solver, PartialPivLU::determinant
// against detgen. Arguments: n, kind (bench_systems.h's Kind) and, where the file is built with
// OpenMP, the threads Eigen shares its products between.
#pragma once

#include <benchmark/benchmark.h>

namespace gt::numeric::kernels::bench {

void BM_EigenFullPivLU_solve(benchmark::State& state);
void BM_EigenPartialPivLU_determinant(benchmark::State& state);

}  // namespace gt::numeric::kernels::bench
