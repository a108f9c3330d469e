#include "results/model_titles.hpp"

#include "models/model_table.hpp"

namespace zorvek {

namespace {

struct ModelTitles {
    Model model;
    LayoutText title;                         // for the ETA models the pure form, ETA = 1
    std::optional<LayoutText> combinedTitle;  // title with a piston-flow section (ETA > 1), if any
};

// In the order of the menu numbers, as the model table.
const ModelTitles titles[] = {
    {Model::ExponentialPiston, "/,34X,'EXPONENTIAL MODEL'", LayoutText("/,33X,'COMBINED EM AND PFM'")},
    {Model::Dispersion, "/,35X,'DISPERSION MODEL'", std::nullopt},
    {Model::PistonFlow, "/,34X,'PISTON FLOW MODEL'", std::nullopt},
    {Model::LinearPiston, "/,36X,'LINEAR MODEL'", LayoutText("/,33X,'COMBINED LM AND PFM'")},
};

}  // namespace

std::optional<LayoutText> modelTitle(const ModelParameters& p) {
    const ModelTitles& t = titles[static_cast<int>(p.model)];
    if (modelEntry(p.model).parameter != ModelParameter::Eta) return t.title;
    if (p.eta == 1) return t.title;
    if (p.eta > 1) return t.combinedTitle;
    return std::nullopt;
}

}  // namespace zorvek
