// fit_statistics: a simulation against observations.
#include <algorithm>

#include "python/bindings.hpp"

namespace zorvek::python {

void bindFit(py::module_& m) {
    m.def(
        "fit_statistics",
        [](std::shared_ptr<Simulation> sim, std::shared_ptr<ObservationFile> obs) {
            std::vector<FitNumbers> fits;
            {
                py::gil_scoped_release release;
                for (const RunCurve& run : sim->runs) fits.push_back(fitStatistics(run, *obs, sim->spec.referenceLoop));
            }
            py::dict result;
            result["nob"] = obs->set.observationCount;
            auto column = [&](auto field) -> py::object {
                std::vector<double> v;
                for (const FitNumbers& f : fits) v.push_back(field(f));
                if (sim->singleT) return py::float_(v.front());
                return toArray(v);
            };
            result["sigma"] = column([](const FitNumbers& f) { return f.fit.sigma; });
            result["me"] = column([](const FitNumbers& f) { return f.fit.efficiency; });
            result["ss"] = column([](const FitNumbers& f) { return f.ss; });
            const auto nob = static_cast<py::ssize_t>(obs->set.observationCount);
            py::array_t<double> values({static_cast<py::ssize_t>(fits.size()), nob});
            std::fill(values.mutable_data(), values.mutable_data() + values.size(), 0.0);
            auto v = values.mutable_unchecked<2>();
            for (std::size_t r = 0; r < fits.size(); ++r)
                for (py::ssize_t i = 0; i < nob && static_cast<std::size_t>(i) < fits[r].fit.modelValue.size(); ++i)
                    v(static_cast<py::ssize_t>(r), i) = fits[r].fit.modelValue[static_cast<std::size_t>(i)];
            result["model_values"] = sim->singleT ? py::object(values[py::int_(0)]) : py::object(values);
            return result;
        },
        py::arg("sim"), py::arg("observations"),
        "fit_statistics(sim, observations) -> dict\n\n"
        "Compare each run of a simulation with the observations as the classic listing\n"
        "does: the model value at each observation time (linear between the output times),\n"
        "SS = sum of (model - observed)^2, SIGMA = sqrt(SS) / NOB and the model efficiency\n"
        "ME = 1 - SS / SM, SM = sum of (CMEAN - model)^2 with CMEAN the observations' mean.\n"
        "A statistic with a zero divisor is NaN.\n\n"
        "Returns {'nob': int, 'sigma', 'me', 'ss': float (an array with one value per T\n"
        "when the simulation has several), 'model_values': array (nob,) or (len(T), nob)}.");
}

}  // namespace zorvek::python
