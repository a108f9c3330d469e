// The table of the sparse run's model units, and the two units that need no
// lag structure: piston flow and the linear-piston model.
#include <algorithm>

#include "calibration/sparse_model.hpp"
#include "models/tracer_weights.hpp"
#include "models/weights.hpp"

namespace zorvek::calibration {

namespace {

// Piston flow: every input step arrives after exactly T, decayed by exp(-lambda T).
class PistonFlowUnit final : public SparseModel {
public:
    bool applies(const ReadPlan&, bool) const override { return true; }
    bool gathersReads(const ReadPlan&) const override { return false; }
    void prepare(ReadPlan&) override {}
    double value(ReadPlan& plan, int index) override {
        if (index >= plan.n) return 0.0;
        return pistonFlowValue(plan.helium, plan.ratio, plan.input()(index), pistonFlowDecay(plan.params));
    }
};

// Linear-piston: M equal undecayed step weights after the delay, on the
// grid formed directly; the step weights once per run, the sums of the
// classic run's (models/output_concentration.cpp) in its order.
class LinearPistonUnit final : public SparseModel {
public:
    bool applies(const ReadPlan&, bool) const override { return true; }
    bool directGrid() const override { return true; }
    bool gathersReads(const ReadPlan&) const override { return false; }

    void prepare(ReadPlan& plan) override {
        const ModelParameters& p = plan.params;
        const double dt = plan.dt;
        const int steps = std::min(linearStepCount(p, dt), plan.n);
        const double u = linearStepUndecayed(p, dt);
        const int formed = std::max(0, std::min(steps, plan.lagCount + 1));
        decayed_.assign(static_cast<std::size_t>(formed) + 1, 0.0);  // decayed weight of each step
        lost_.assign(static_cast<std::size_t>(formed) + 1, 0.0);     // undecayed minus decayed
        for (int i = 1; i <= formed; ++i) {
            const double w = linearStepWeight(p, u, i, dt);
            decayed_[static_cast<std::size_t>(i)] = w;
            lost_[static_cast<std::size_t>(i)] = u - w;
        }
        steps_ = steps;  // steps of the run; the weights are formed up to `formed`
    }

    double value(ReadPlan& plan, int index) override {
        // Output j adds input step j - i + 1 with the weight of step i, i increasing.
        const Array1<double>& cin = plan.input();
        const int j = index;
        const int last = std::min(steps_, j);
        const bool helium = plan.helium, ratio = plan.ratio;
        double s = 0, hs = 0;
        for (int i = 1; i <= last; ++i) {
            const double c = cin(j - i + 1);
            const double w = decayed_[static_cast<std::size_t>(i)];
            const double l = lost_[static_cast<std::size_t>(i)];
            if (helium) {
                s = s + heliumTerm(c, l);
            } else {
                s = s + c * w;
            }
            if (ratio) hs = hs + heliumTerm(c, l);
        }
        return ratio ? heliumTritiumRatio(hs, s) : s;
    }

private:
    int steps_ = 0;
    std::vector<double> decayed_, lost_;
};

// In the order of the menu numbers, as the model table.
const SparseModelEntry entries[] = {
    {Model::ExponentialPiston, exponentialPistonUnit},
    {Model::Dispersion, dispersionUnit},
    {Model::PistonFlow, pistonFlowUnit},
    {Model::LinearPiston, linearPistonUnit},
};

}  // namespace

std::unique_ptr<SparseModel> pistonFlowUnit() { return std::make_unique<PistonFlowUnit>(); }
std::unique_ptr<SparseModel> linearPistonUnit() { return std::make_unique<LinearPistonUnit>(); }

const SparseModelEntry& sparseModelEntry(Model model) { return entries[static_cast<int>(model)]; }

}  // namespace zorvek::calibration
