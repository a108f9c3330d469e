// The two plots as the main routine calls them.
//
// Every plot is drawn on a ScreenSurface and saved as an 8-bit palette PNG
// (ZORV-CON.png, ZORV-TTD.png in the program's folder); when the console is
// interactive it is also shown and the program waits for one key.
#pragma once

#include <future>
#include <memory>

#include "state/session.hpp"

namespace zorvek {

// saveint.tmp: the whole-number settings of the concentration plot.
void writePlotExchangeFile(Zorvek& z);

// The concentration plot of a calculation drawn and encoded ahead, on a
// thread of its own and from a copy of the records it reads, while the
// tables of the calculation are written. Nothing is written to a file
// there; a plot that ends up not taken is waited for and dropped.
class ConcentrationPlotAhead {
public:
    struct Drawn;
    ConcentrationPlotAhead();
    // Starts the drawing from the records of z as they are now.
    explicit ConcentrationPlotAhead(const Zorvek& z);
    ConcentrationPlotAhead(ConcentrationPlotAhead&&) noexcept;
    ConcentrationPlotAhead& operator=(ConcentrationPlotAhead&&) noexcept;
    ~ConcentrationPlotAhead();

private:
    friend void plotConcentrations(Zorvek& z, ConcentrationPlotAhead* ahead);
    std::future<std::unique_ptr<Drawn>> drawn_;
};

// Reads and deletes saveint.tmp, draws all runs and the observations. The
// plot drawn ahead is taken when it was drawn with the settings read back
// and the same time axis; otherwise the plot is drawn here.
void plotConcentrations(Zorvek& z, ConcentrationPlotAhead* ahead = nullptr);
// The transit-time plot drawn and encoded ahead, on a thread of its own,
// from records whose weighting table is filled (a copy the caller made).
class TransitTimePlotAhead {
public:
    struct Drawn;
    TransitTimePlotAhead();
    explicit TransitTimePlotAhead(std::unique_ptr<Zorvek> records);
    TransitTimePlotAhead(TransitTimePlotAhead&&) noexcept;
    TransitTimePlotAhead& operator=(TransitTimePlotAhead&&) noexcept;
    ~TransitTimePlotAhead();

private:
    friend void plotTransitTimeDistribution(Zorvek& z, TransitTimePlotAhead* ahead);
    std::future<std::unique_ptr<Drawn>> drawn_;
};

// The weighting-function table of the last run. The plot drawn ahead is
// taken when it was drawn from the same table, T and model parameter.
void plotTransitTimeDistribution(Zorvek& z, TransitTimePlotAhead* ahead = nullptr);

}  // namespace zorvek
