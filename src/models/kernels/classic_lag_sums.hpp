// The lag sums of the classic run's fast path (models/output_concentration.cpp).
//
// c holds the input steps from 1 on (step i at c[i - 1]), w the lag weights
// and s the sums, both indexed by lag and output step.
//
// sum(j) = sum(j) + cin(i) * kernel(j - i) for j = i + 1 ... n, for each input
// step i in increasing order, so that every output step adds its terms in the
// order of the input steps. kernel(k) is the weight of lag k (kernel(0) is
// not used). The loop over the output steps runs inside: they are
// independent, so it needs no reordering of any one sum, and consecutive
// output steps can be taken together in the lanes of a vector register.
// Eight input steps are taken together, their terms added to an output step
// one after the other, so that each output step is read and written once per
// eight input steps. Every product is rounded before it is added (no fused
// multiply-add): each sum is the direct loop's, to the last bit.
#pragma once

namespace zorvek::kernels {

inline constexpr int lagBlock = 8;

// The blocks of eight input steps that start at i = first, first + 8, ...
// below last, in AVX2 lanes where the processor has them (four output steps
// to a register, the multiplications and additions the scalar ones, lane by
// lane), else one output step at a time: the same bits.
void addLagBlocks(const double* c, const double* w, int first, int last, int n, double* s);

// The remaining input steps from i on, fewer than a block, one at a time.
void addSingleSteps(const double* c, const double* w, int i, int n, double* s);

}  // namespace zorvek::kernels
