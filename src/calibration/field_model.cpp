#include "calibration/field_model.hpp"

#include <algorithm>
#include <cmath>

#include "text/errors.hpp"

namespace zorvek::calibration {

namespace {

using exact::Distribution;

// The component's main shape: the grid's second axis for the first one.
std::optional<Parameter> mainShape(const ComponentRanges& c, bool second) {
    const auto pick = [&](Parameter first, Parameter other) { return second ? other : first; };
    switch (c.distribution) {
        case Distribution::Classic:
            if (c.model == Model::Dispersion) return pick(Parameter::Pd, Parameter::Pd2);
            if (c.model == Model::PistonFlow) return std::nullopt;
            return pick(Parameter::Eta, Parameter::Eta2);
        case Distribution::PartialExponential:
            if (!c.upperRatio.fixed() || c.lowerRatio.fixed()) return pick(Parameter::UpperRatio, Parameter::Upper2);
            return pick(Parameter::LowerRatio, Parameter::Lower2);
        case Distribution::Gamma:
            return pick(Parameter::Alpha, Parameter::Alpha2);
        case Distribution::Tabulated:
            return std::nullopt;
    }
    return std::nullopt;
}

// Every shape parameter of a component with its range, main one first.
std::vector<FreeParameter> shapesOf(const ComponentRanges& c, bool second) {
    std::vector<FreeParameter> out;
    const auto add = [&](Parameter first, Parameter other, Range r, bool log) {
        out.push_back({second ? other : first, r, log});
    };
    switch (c.distribution) {
        case Distribution::Classic:
            if (c.model == Model::Dispersion) add(Parameter::Pd, Parameter::Pd2, c.pd, true);
            if (c.model == Model::ExponentialPiston || c.model == Model::LinearPiston)
                add(Parameter::Eta, Parameter::Eta2, c.eta, false);
            break;
        case Distribution::PartialExponential:
            add(Parameter::UpperRatio, Parameter::Upper2, c.upperRatio, false);
            add(Parameter::LowerRatio, Parameter::Lower2, c.lowerRatio, false);
            if (mainShape(c, second) != out.front().id) std::swap(out.front(), out.back());
            break;
        case Distribution::Gamma:
            add(Parameter::Alpha, Parameter::Alpha2, c.alpha, true);
            break;
        case Distribution::Tabulated:
            break;
    }
    return out;
}

double middle(const FreeParameter& p) {
    if (p.range.fixed()) return p.range.low;
    return p.logScale ? std::sqrt(p.range.low * p.range.high) : 0.5 * (p.range.low + p.range.high);
}

bool tabulated(const ComponentRanges& c) { return c.distribution == Distribution::Tabulated; }

// Every parameter of the model, fixed or not, T first.
std::vector<FreeParameter> allParameters(const FieldModel& m, Range t) {
    std::vector<FreeParameter> out;
    if (tabulated(m.first)) {
        const double mean = m.first.table ? m.first.table->mean : 0;
        out.push_back({Parameter::T, Range{mean, mean}, true});
    } else {
        out.push_back({Parameter::T, t, true});
    }
    for (const FreeParameter& p : shapesOf(m.first, false)) out.push_back(p);
    out.push_back({Parameter::UzLag, m.uzLag, false});
    if (m.second) {
        out.push_back({Parameter::Fraction, m.fraction, false});
        if (tabulated(*m.second)) {
            const double mean = m.second->table ? m.second->table->mean : 0;
            out.push_back({Parameter::T2, Range{mean, mean}, true});
        } else {
            out.push_back({Parameter::T2, m.second->t, true});
        }
        for (const FreeParameter& p : shapesOf(*m.second, true)) out.push_back(p);
    }
    return out;
}

}  // namespace

std::string componentName(const ComponentRanges& c) {
    for (const exact::DistributionEntry& e : exact::distributionTable())
        if (e.distribution == c.distribution && (c.distribution != Distribution::Classic || e.model == c.model))
            return std::string(e.name);
    return "?";
}

std::string fieldModelName(const FieldModel& m) {
    std::string name = componentName(m.first);
    if (m.second) {
        const std::string second = componentName(*m.second);
        name.push_back('+');
        name.append(second);
    }
    return name;
}

std::optional<std::vector<FieldModel>> modelsNamed(const std::string& name, const ComponentRanges& shapes, Range lag) {
    std::vector<FieldModel> out;
    for (const exact::DistributionEntry& e : exact::distributionTable()) {
        const bool inAll = e.distribution != Distribution::Tabulated;
        if (name != e.name && !(name == "all" && inAll)) continue;
        FieldModel m;
        m.first = shapes;
        m.first.distribution = e.distribution;
        m.first.model = e.model;
        m.uzLag = lag;
        out.push_back(std::move(m));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

void sortModels(const std::vector<FieldModel>& models, std::vector<FitModel>& classic, std::vector<FieldModel>& field) {
    for (const FieldModel& m : models) {
        if (!isPlainClassic(m)) {
            field.push_back(m);
        } else if (std::find(classic.begin(), classic.end(), m.first.model) == classic.end()) {
            classic.push_back(m.first.model);
        }
    }
}

bool isPlainClassic(const FieldModel& m) {
    return m.first.distribution == Distribution::Classic && !m.second && m.uzLag.fixed() && m.uzLag.low == 0;
}

const char* parameterName(Parameter p) {
    switch (p) {
        case Parameter::T:
            return "T";
        case Parameter::Eta:
            return "ETA";
        case Parameter::Pd:
            return "PD";
        case Parameter::UpperRatio:
            return "upper_ratio";
        case Parameter::LowerRatio:
            return "lower_ratio";
        case Parameter::Alpha:
            return "alpha";
        case Parameter::UzLag:
            return "uz_lag";
        case Parameter::Fraction:
            return "fraction";
        case Parameter::T2:
            return "T2";
        case Parameter::Eta2:
            return "ETA2";
        case Parameter::Pd2:
            return "PD2";
        case Parameter::Upper2:
            return "upper_ratio2";
        case Parameter::Lower2:
            return "lower_ratio2";
        case Parameter::Alpha2:
            return "alpha2";
    }
    return "?";
}

bool isTime(Parameter p) { return p == Parameter::T || p == Parameter::T2 || p == Parameter::UzLag; }

double parameterValue(const ModelPoint& point, Parameter p) {
    const exact::Component empty;
    const exact::Component& s = point.second ? *point.second : empty;
    switch (p) {
        case Parameter::T:
            return point.t;
        case Parameter::Eta:
            return point.eta;
        case Parameter::Pd:
            return point.pd;
        case Parameter::UpperRatio:
            return point.upperRatio;
        case Parameter::LowerRatio:
            return point.lowerRatio;
        case Parameter::Alpha:
            return point.alpha;
        case Parameter::UzLag:
            return point.uzLag;
        case Parameter::Fraction:
            return point.fraction;
        case Parameter::T2:
            return s.meanTransitTime;
        case Parameter::Eta2:
            return s.eta;
        case Parameter::Pd2:
            return s.pd;
        case Parameter::Upper2:
            return s.upperRatio;
        case Parameter::Lower2:
            return s.lowerRatio;
        case Parameter::Alpha2:
            return s.alpha;
    }
    return 0;
}

double parameterNamed(const ModelPoint& point, const std::string& name) {
    for (int k = 0; k <= static_cast<int>(Parameter::Alpha2); ++k)
        if (name == parameterName(static_cast<Parameter>(k))) return parameterValue(point, static_cast<Parameter>(k));
    return std::nan("");
}

void setParameter(ModelPoint& point, Parameter p, double v) {
    const auto second = [&]() -> exact::Component& {
        if (!point.second) point.second.emplace();
        return *point.second;
    };
    switch (p) {
        case Parameter::T:
            point.t = v;
            return;
        case Parameter::Eta:
            point.eta = v;
            return;
        case Parameter::Pd:
            point.pd = v;
            return;
        case Parameter::UpperRatio:
            point.upperRatio = v;
            return;
        case Parameter::LowerRatio:
            point.lowerRatio = v;
            return;
        case Parameter::Alpha:
            point.alpha = v;
            return;
        case Parameter::UzLag:
            point.uzLag = v;
            return;
        case Parameter::Fraction:
            point.fraction = v;
            return;
        case Parameter::T2:
            second().meanTransitTime = v;
            return;
        case Parameter::Eta2:
            second().eta = v;
            return;
        case Parameter::Pd2:
            second().pd = v;
            return;
        case Parameter::Upper2:
            second().upperRatio = v;
            return;
        case Parameter::Lower2:
            second().lowerRatio = v;
            return;
        case Parameter::Alpha2:
            second().alpha = v;
            return;
    }
}

std::vector<FreeParameter> freeParametersOf(const FieldModel& m, Range t) {
    std::vector<FreeParameter> out;
    for (const FreeParameter& p : allParameters(m, t))
        if (!p.range.fixed()) out.push_back(p);
    return out;
}

int mainShapeIndex(const FieldModel& m, Range t) {
    const std::optional<Parameter> main = mainShape(m.first, false);
    const std::vector<FreeParameter> free = freeParametersOf(m, t);
    for (std::size_t i = 0; i < free.size(); ++i)
        if (main && free[i].id == *main) return static_cast<int>(i);
    return -1;
}

ModelPoint middlePoint(const FieldModel& m, Range t) {
    ModelPoint p;
    p.model = m.first.model;
    p.distribution = m.first.distribution;
    p.table = m.first.table;
    p.delayGas = m.delayGas;
    p.eta = 1;
    if (m.second) {
        exact::Component c;
        c.model = m.second->model;
        c.distribution = m.second->distribution;
        c.table = m.second->table;
        p.second = c;
    }
    for (const FreeParameter& f : allParameters(m, t)) setParameter(p, f.id, middle(f));
    if (!m.second) p.fraction = 1;
    return p;
}

Parameter secondShape(const FieldModel& m) {
    if (!m.second) return Parameter::T2;
    return mainShape(*m.second, true).value_or(Parameter::T2);
}

double meanAge(const ModelPoint& p) {
    const double first = p.table ? p.table->mean : p.t;
    if (!p.second) return first + p.uzLag;
    const double second = p.second->table ? p.second->table->mean : p.second->meanTransitTime;
    return p.fraction * first + (1 - p.fraction) * second + p.uzLag;
}

void checkFieldModel(const FieldModel& m, const std::string& source) {
    // Named as the study names them, or as the command line's options.
    const bool commandLine = source == "the command line";
    const auto keyName = [&](std::string key) {
        if (!commandLine) return key;
        key = key.substr(key.rfind('.') + 1);
        std::replace(key.begin(), key.end(), '_', '-');
        return "--" + key;
    };
    const auto range = [&](const std::string& name, Range r, double least, double most, const char* domain) {
        const std::string key = keyName(name);
        if (!std::isfinite(r.low) || !std::isfinite(r.high)) throw InputError(source, key, "the range must be finite");
        if (r.low > r.high) throw InputError(source, key, "the range is inverted (LO above HI)");
        if (!(r.low >= least) || !(r.high <= most)) throw InputError(source, key, domain);
    };
    const auto component = [&](const ComponentRanges& c, const std::string& prefix) {
        switch (c.distribution) {
            case Distribution::Classic:
                if (c.model == Model::Dispersion) {
                    range(prefix + "pd", c.pd, 0, HUGE_VAL, "PD must be positive");
                    if (!(c.pd.low > 0)) throw InputError(source, keyName(prefix + "pd"), "PD must be positive");
                }
                if (c.model == Model::ExponentialPiston || c.model == Model::LinearPiston)
                    range(prefix + "eta", c.eta, 1, HUGE_VAL, "ETA must be at least 1");
                break;
            case Distribution::PartialExponential:
                range(prefix + "upper_ratio", c.upperRatio, 0, HUGE_VAL, "the ratio must not be negative");
                range(prefix + "lower_ratio", c.lowerRatio, 0, HUGE_VAL, "the ratio must not be negative");
                break;
            case Distribution::Gamma:
                range(prefix + "alpha", c.alpha, 0, 1e6, "alpha must be positive (at most 1e6)");
                if (!(c.alpha.low > 0)) throw InputError(source, keyName(prefix + "alpha"), "alpha must be positive");
                break;
            case Distribution::Tabulated:
                if (!c.table)
                    throw InputError(source, keyName(prefix + "distribution"), "a tabulated model needs its table");
                break;
        }
    };
    component(m.first, "model.");
    range("model.uz_lag", m.uzLag, 0, HUGE_VAL, "the lag must not be negative");
    if (m.second) {
        component(*m.second, "model.second.");
        range("model.second.fraction", m.fraction, 0, 1, "the fraction must lie in [0, 1]");
        if (m.second->distribution != Distribution::Tabulated) {
            range("model.second.T", m.second->t, 0, HUGE_VAL, "T must be positive");
            if (!(m.second->t.low > 0)) throw InputError(source, "model.second.T", "T must be positive");
        }
    }
}

}  // namespace zorvek::calibration
