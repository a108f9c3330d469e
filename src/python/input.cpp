// read_input and read_observations: the classic readers and their refusals.
#include <pybind11/stl.h>

#include "input/observation_table.hpp"
#include "python/bindings.hpp"

namespace zorvek::python {

namespace {

std::string checkedPath(const py::object& path) {
    if (!py::isinstance<py::str>(path) && !py::hasattr(path, "__fspath__"))
        throw py::type_error("path must be a str or an os.PathLike, not " +
                             std::string(py::str(py::type::handle_of(path).attr("__name__"))));
    const py::object name = py::module_::import("os").attr("fspath")(path);
    if (!py::isinstance<py::str>(name)) throw py::type_error("path must name the file as text, not as bytes");
    const std::string text = py::str(name);
    if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos)
        throw py::value_error("a file name cannot hold a line end");
    if (text.find_first_not_of(' ') == std::string::npos) throw py::value_error("a file name cannot be blank");
    return text;
}

// A fixed-width field without the blanks that pad it.
std::string trimmed(const std::string& text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

const char* tracerName(double code) {
    if (code == TracerKind::Tritium) return "tritium";
    if (code == TracerKind::Deuterium) return "deuterium";
    if (code == TracerKind::Carbon14) return "carbon-14";
    if (code == TracerKind::Krypton85) return "krypton-85";
    if (code == TracerKind::Oxygen18) return "oxygen-18";
    if (code == TracerKind::Freon) return "freon";
    if (code == TracerKind::Helium) return "helium-3";
    if (code == TracerKind::HeliumTritium) return "helium/tritium";
    return "decaying tracer";
}

}  // namespace

void bindInput(py::module_& m) {
    py::class_<ObservationFile, std::shared_ptr<ObservationFile>>(
        m, "Observations",
        "Observations(times, values, errors=None, well='')\n\n"
        "Measured outflow concentrations of one well: read from an observation file\n"
        "(read_observations) or given as sequences of numbers, times in the input's time\n"
        "unit, values in the tracer's unit, errors (optional) the standard error of each\n"
        "value (then fit() minimises chi^2 with them unless it is given an error).")
        .def(py::init([](const py::object& times, const py::object& values, const py::object& errors,
                         const py::object& well) {
                 const auto column = [](const py::object& v, const char* name) {
                     if (py::isinstance<py::str>(v) || py::isinstance<py::bytes>(v))
                         throw py::type_error(std::string(name) + " must be a sequence of numbers, not text");
                     py::array_t<double, py::array::c_style | py::array::forcecast> a;
                     try {
                         a = py::array_t<double, py::array::c_style | py::array::forcecast>(v);
                     } catch (const py::error_already_set&) {
                         throw py::type_error(std::string(name) + " must be a sequence of numbers");
                     }
                     if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional");
                     return std::vector<double>(a.data(), a.data() + a.size());
                 };
                 if (!py::isinstance<py::str>(well)) throw py::type_error("well must be a str");
                 const std::vector<double> t = column(times, "times"), c = column(values, "values");
                 const std::vector<double> e = errors.is_none() ? std::vector<double>{} : column(errors, "errors");
                 return std::make_shared<ObservationFile>(makeObservations("", t, c, e, well.cast<std::string>()));
             }),
             py::arg("times"), py::arg("values"), py::arg("errors") = py::none(), py::kw_only(), py::arg("well") = "")
        .def_property_readonly(
            "path",
            [](const ObservationFile& o) -> py::object {
                if (o.path.empty()) return py::none();
                return py::str(o.path);
            },
            "The file as given (None for observations given as values).")
        .def_property_readonly(
            "well", [](const ObservationFile& o) { return trimmed(o.set.wellName); },
            "Well name (columns 4-11 of line 1 of a classic file, the file's name cut to\n"
            "8 characters for a CSV table, or as given), without trailing blanks.")
        .def_property_readonly(
            "errors",
            [](const ObservationFile& o) -> py::object {
                if (o.errors.empty()) return py::none();
                return toArray(o.errors);
            },
            "Standard error of each observation [tracer unit], or None when none were given.")
        .def_property_readonly(
            "count", [](const ObservationFile& o) { return o.set.observationCount; }, "NOB: number of observations.")
        .def_property_readonly(
            "times", [](const ObservationFile& o) { return toArray(o.set.observedTime.raw()); },
            "Time of each observation [time unit of the input].")
        .def_property_readonly(
            "values", [](const ObservationFile& o) { return toArray(o.set.observedConcentration.raw()); },
            "Measured concentration of each observation [tracer unit].")
        .def_property_readonly(
            "mean", [](const ObservationFile& o) { return o.mean; },
            "Mean observed concentration (CMEAN of the session).")
        .def("__len__", [](const ObservationFile& o) { return o.set.observationCount; })
        .def("__repr__", [](const ObservationFile& o) {
            return "<zorvek.Observations well='" + trimmed(o.set.wellName) +
                   "' count=" + std::to_string(o.set.observationCount) + ">";
        });

    py::class_<PreparedInput, std::shared_ptr<PreparedInput>>(
        m, "Input", "An input file: the header values and the input function prepared on the model grid.")
        .def_property_readonly(
            "path", [](const PreparedInput& i) { return i.path; }, "The file as given.")
        .def_property_readonly(
            "station", [](const PreparedInput& i) { return trimmed(i.header.stationName); },
            "Station name (line 1, up to 20 characters), without trailing blanks.")
        .def_property_readonly(
            "input_start_time", [](const PreparedInput& i) { return i.header.inputStartTime; },
            "Start of the input function, origin of the grid (header value 1).")
        .def_property_readonly(
            "output_start_time", [](const PreparedInput& i) { return i.header.outputStartTime; },
            "First time of the listed output period (header value 2).")
        .def_property_readonly(
            "end_time", [](const PreparedInput& i) { return i.header.endTime; },
            "End of the input and output period (header value 3).")
        .def_property_readonly(
            "time_step", [](const PreparedInput& i) { return i.header.timeStep; },
            "Length of one grid step (header value 4).")
        .def_property_readonly(
            "half_life", [](const PreparedInput& i) { return i.header.halfLife; },
            "Half-life of the tracer (header value 5).")
        .def_property_readonly(
            "input_mode", [](const PreparedInput& i) { return i.header.inputMode; },
            "0: monthly data weighted with Alpha; 1: input given directly (header value 6).")
        .def_property_readonly(
            "tracer_code", [](const PreparedInput& i) { return i.header.tracerCode; },
            "Tracer code (header value 7): 1 tritium, 2 deuterium, 3 carbon-14, 4 krypton-85,\n"
            "5 oxygen-18, 6 freon, 7 helium-3, 71 helium/tritium.")
        .def_property_readonly(
            "tracer", [](const PreparedInput& i) { return tracerName(i.header.tracerCode); },
            "Name of the tracer of tracer_code.")
        .def_property_readonly(
            "plot_min", [](const PreparedInput& i) { return i.header.plotConcentrationMin; },
            "Lower end of the plot's concentration axis (header value 8).")
        .def_property_readonly(
            "plot_max", [](const PreparedInput& i) { return i.header.plotConcentrationMax; },
            "Upper end of the plot's concentration axis (header value 9).")
        .def_property_readonly(
            "decay_constant", [](const PreparedInput& i) { return i.decayConstant; },
            "Decay constant 0.693 / half-life (0 for deuterium, oxygen-18 and freon).")
        .def_property_readonly(
            "cmean", [](const PreparedInput& i) { return i.input.outflowMean; },
            "CMEAN: mean outflow content the stable-isotope input was weighted with\n"
            "(or the observations' mean), 0 when none was needed.")
        .def_property_readonly(
            "times", [](const PreparedInput& i) { return toArray(listedInputTimes(i)); },
            "Time labels of the listed period (middle of each step; months after the\n"
            "lead-in for the stable isotopes), as in ZORV-INP.txt.")
        .def_property_readonly(
            "values", [](const PreparedInput& i) { return toArray(listedInputValues(i)); },
            "Input function over the listed period, as in ZORV-INP.txt.")
        .def_property_readonly(
            "grid_values",
            [](const PreparedInput& i) {
                const auto& v = i.input.inputConcentration.raw();
                const auto n = static_cast<std::size_t>(i.input.stepCount);
                return toArray(std::vector<double>(v.begin(), v.begin() + std::min(n, v.size())));
            },
            "Input function on the whole grid: lead-in of the stable isotopes, the record\n"
            "and the extra point at the end.")
        .def_property_readonly(
            "step_count", [](const PreparedInput& i) { return i.input.stepCount; },
            "Grid points, including the lead-in and the extra point at the end.")
        .def_property_readonly(
            "first_output_index", [](const PreparedInput& i) { return i.input.firstOutputIndex - 1; },
            "Index (from 0) of the first listed step in grid_values.")
        .def("__repr__", [](const PreparedInput& i) {
            return "<zorvek.Input station='" + trimmed(i.header.stationName) +
                   "' tracer=" + tracerName(i.header.tracerCode) + " steps=" + std::to_string(i.input.stepCount) + ">";
        });

    m.def(
        "read_observations",
        [](const py::object& path, std::shared_ptr<PreparedInput> input, const py::object& timeColumn,
           const py::object& valueColumn, const py::object& errorColumn) {
            const std::string file = checkedPath(path);
            ObservationColumns columns;
            const auto name = [](const py::object& v, const char* argument) {
                if (v.is_none()) return std::string();
                if (!py::isinstance<py::str>(v)) throw py::type_error(std::string(argument) + " must be a str or None");
                const std::string text = v.cast<std::string>();
                if (text.find_first_not_of(" \t") == std::string::npos)
                    throw py::value_error(std::string(argument) + " cannot be blank");
                return text;
            };
            columns.time = name(timeColumn, "time_column");
            columns.value = name(valueColumn, "value_column");
            columns.error = name(errorColumn, "error_column");
            std::optional<double> tracer;
            if (input) tracer = input->header.tracerCode;
            py::gil_scoped_release release;
            return std::make_shared<ObservationFile>(readObservations(file, columns, tracer));
        },
        py::arg("path"), py::kw_only(), py::arg("input") = py::none(), py::arg("time_column") = py::none(),
        py::arg("value_column") = py::none(), py::arg("error_column") = py::none(),
        "read_observations(path, *, input=None, time_column=None, value_column=None, error_column=None)\n"
        "    -> Observations\n\n"
        "Read an observation file as zorvek-fit reads it: the classic layout (NOB in\n"
        "columns 1-3 and the well name in columns 4-11 of line 1, then one time and\n"
        "concentration per line), or a CSV table with a header naming its columns:\n"
        "'time', 'date' or 'year' (decimal times, or dates YYYY-MM-DD as decimal years),\n"
        "'value' or the tracer's name, 'error', 'sd' or 'sigma' (optional), 'unit'\n"
        "(optional); ',' or ';' between fields, decimal commas with ';'. A unit in a\n"
        "header name ('tritium_TU', 'sd [TU]') or a unit column must be the tracer's.\n"
        "time_column, value_column and error_column name the columns instead; input\n"
        "(the Input the observations belong to) gives the tracer: the names of its value\n"
        "column and its unit. A file that cannot be read raises InputError (with file,\n"
        "item and cause); a missing file FileNotFoundError.");

    m.def(
        "read_input",
        [](const py::object& path, std::optional<double> cmean, std::shared_ptr<ObservationFile> observations) {
            const std::string file = checkedPath(path);
            py::gil_scoped_release release;
            return std::make_shared<PreparedInput>(readInput(file, cmean, observations.get()));
        },
        py::arg("path"), py::kw_only(), py::arg("cmean") = py::none(), py::arg("observations") = py::none(),
        "read_input(path, *, cmean=None, observations=None) -> Input\n\n"
        "Read an input file (station name, nine header values, data section in one of\n"
        "the four layouts) and prepare the input function as the classic session does.\n\n"
        "Deuterium and oxygen-18 monthly contents with precipitation (input mode not 1)\n"
        "are weighted about the mean isotope content of the outflow: give it as cmean,\n"
        "or give the observations, whose mean is taken as the session takes it. Other\n"
        "inputs need neither.\n\n"
        "A value that cannot be read or is refused raises InputError (with file, item\n"
        "and cause); a missing file FileNotFoundError.");
}

}  // namespace zorvek::python
