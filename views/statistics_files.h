#pragma once
// The statistics over many logs without a window: the log files of a folder in the order of
// their modification times, and the row one typist's analysis gives for one file.
#include <string>
#include <vector>

namespace scriv {

class AnalysisEngine;

namespace statistics {

// Names of the "*.cap" files (regular files) directly in folder, sorted by name (the first list).
std::vector<std::string> CapFiles(const std::string& folder);
// The same names ordered by last-modification time, oldest first (a name whose time cannot be
// read counts as time 0; equal times keep the order of names).
std::vector<std::string> ByModificationTime(const std::string& folder,
                                            const std::vector<std::string>& names);

// The title row of the collected table: "ファイル名" and the analysis titles of columns 2..23.
std::vector<std::string> Titles(const std::vector<std::string>& analysisTitles);

// The collected row of one file: the file name, then the analysis columns 2..23 of the first
// member row whose name (column 1) equals typist. Empty when the typist is not in the table.
std::vector<std::string> RowFor(const AnalysisEngine& engine, const std::string& typist,
                                const std::string& fileName);

// The graph value of a collected row for PlotSel item `item` (column item + 1): false when
// the cell is empty (an empty point).
bool PointValue(const std::vector<std::string>& row, int item, double& value);

}  // namespace statistics
}  // namespace scriv
