// The classic session's record: one `Zorvek` aggregate for a whole program
// run (one user's sequence of calculations on one input file), owned by
// program control and passed by reference to the operations that read the
// session's files, ask its questions and write its listing. It holds the
// numeric records of state/state.hpp with the session's streams: the
// console, the listing and the input file.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "state/state.hpp"
#include "text/streams.hpp"

namespace zorvek {

enum class RepeatChoice { NewT, NewParameters, NewExtraComponent, NewModel, Finish };

struct ProgramState {
    std::string inputFileName;           // input file's name as typed (trailing blanks removed)
    int lastCalculationValid = 0;        // 1 once the T values of a calculation are read; 0 after the parameter dialog
    int lastRunCount = 0;                // runCount of the last calculation, for the summary box
    int calculationCount = 0;            // calculations finished in this session
    bool weightingTableWritten = false;  // ZORV-WFU.txt written at the end of this session
    ArgumentCursor arguments;            // command-line words already taken as file names
    int calculationThreads = 0;          // threads for the runs of one calculation: 0 one per run, at most the cores
    std::vector<bool> observationLeftOutReported;  // per observation: its warning has been written
};

// The listing report ZORV-LST.txt, open for the whole program run.
struct ListingFile {
    std::ofstream stream;  // the open file
    TextTarget target;     // layouts are written here
};

// The input file, opened once and kept open until the end.
struct InputFile {
    std::ifstream stream;  // the open file
    TextSource source;     // numbers and lines are read from here
};

// Everything one program run owns.
struct Zorvek {
    Console console;
    ProgramState program;
    InputHeader header;
    InputFunction input;
    ObservationSet observations;
    ModelParameters params;
    RunSet runs;
    FitStatistics fit;
    WeightingTable table;
    ListingFile listing;
    InputFile inputFile;
};

}  // namespace zorvek
