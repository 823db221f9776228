/*
 * Remembers where each benchmark's result belongs and turns the measured rates into Markdown
 * tables. Registration fills the entries and baselines, the reporter adds rates, and the tables
 * join the two by benchmark name, so the name recorded must equal the one registered. RatioTables
 * reads whatever has been recorded by the time it is called, so it belongs after the runs. A
 * benchmark without a rate leaves no cell. The state is shared by the whole process and has no
 * lock.
 */
#include "bench/catalog.h"

#include <stdio.h>

#include <algorithm>
#include <map>
#include <vector>

#include "bench/bench_data.h"

namespace bench {

namespace {

// Several entries may carry one name, which puts a single measurement in more than one cell.
struct Entry {
  std::string name;
  Placement placement;
};

struct Catalog {
  std::vector<Entry> entries;
  std::map<int64_t, std::vector<std::string>> baselines;  // by size
  std::map<std::string, double> rates;
  double coreHz = 0;
};

// Built at the first call, so registration works however early it happens.
Catalog &TheCatalog() {
  static Catalog catalog;
  return catalog;
}

// Null means that nothing was recorded under the name, which callers treat as "did not run".
const double *RateOf(const std::string &name) {
  const auto &rates = TheCatalog().rates;
  const auto found = rates.find(name);
  return found == rates.end() ? nullptr : &found->second;
}

// The fastest memcpy recorded for this size, or 0 when none ran; callers must test for 0 before
// dividing by it.
double BestBaseline(int64_t size) {
  double best = 0;
  for (const std::string &name : TheCatalog().baselines[size]) {
    if (const double *rate = RateOf(name)) best = std::max(best, *rate);
  }
  return best;
}

template <class T>
void AddOnce(std::vector<T> *list, const T &value) {
  // Keeps the order of first appearance, so tables, rows and columns follow the order of
  // registration.
  if (std::find(list->begin(), list->end(), value) == list->end()) list->push_back(value);
}

// `format` must take exactly one double; text beyond 63 bytes is cut off.
std::string Format(const char *format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

// "0.42", or "0.42 (0.81 of kernel)" where the kernel of the same work ran too; three
// significant digits, so that the small ratios of short calls still show.
// Nanoseconds per call, and the kernel's on the same bytes where it ran.
std::string PerCallCell(const Entry &entry) {
  const double *rate = RateOf(entry.name);
  if (!rate || *rate <= 0) return "";
  const double size = static_cast<double>(entry.placement.size);
  // Bytes over bytes per second gives seconds: 100 bytes at 2 GB/s show as "50 ns".
  std::string cell = Format("%.0f ns", size / *rate * 1e9);
  if (!entry.placement.kernelBenchmark.empty()) {
    if (const double *kernel = RateOf(entry.placement.kernelBenchmark))
      cell += Format(" (kernel %.0f ns)", size / *kernel * 1e9);
  }
  return cell;
}

// "12.3 GB/s, 0.65 ×, 1.07": input bytes per second, the ratio to memcpy and the core
// clock's cycles per block.
std::string PerBlockCell(const Entry &entry) {
  const double *rate = RateOf(entry.name);
  if (!rate || *rate <= 0) return "";
  std::string cell = Format("%.1f GB/s", *rate / 1e9);
  const double baseline = BestBaseline(entry.placement.size);
  if (baseline > 0) cell += Format(", %.2f ×", *rate / baseline);
  const double hz = TheCatalog().coreHz;
  // Cycles per byte times the block: at 3 GHz and 12 GB/s a block of 48 bytes takes 0.25 × 48 = 12
  // cycles.
  if (hz > 0)
    cell += Format(", %.2f", hz / *rate * static_cast<double>(entry.placement.blockBytes));
  return cell;
}

std::string Cell(const Entry &entry) {
  // perCall wins over blockBytes when both are set. The plain ratio below needs a baseline of the
  // same size, while the other two forms can do without one.
  if (entry.placement.perCall) return PerCallCell(entry);
  if (entry.placement.blockBytes > 0) return PerBlockCell(entry);
  const double *rate = RateOf(entry.name);
  const double baseline = BestBaseline(entry.placement.size);
  if (!rate || baseline <= 0) return "";
  std::string cell = Format("%.3g", *rate / baseline);
  if (!entry.placement.kernelBenchmark.empty()) {
    if (const double *kernel = RateOf(entry.placement.kernelBenchmark))
      cell += Format(" (%.2g of kernel)", *rate / *kernel);
  }
  return cell;
}

std::string Table(const std::string &table) {
  std::vector<std::string> rows, columns;
  std::map<std::pair<std::string, std::string>, std::string> cells;
  for (const Entry &entry : TheCatalog().entries) {
    if (entry.placement.table != table) continue;
    const std::string cell = Cell(entry);
    // Skipped before its row and column are noted, so a filtered run prints no blank lines or
    // columns for what did not run.
    if (cell.empty()) continue;
    AddOnce(&rows, entry.placement.row);
    AddOnce(&columns, entry.placement.column);
    // A later entry with the same row and column replaces the earlier one.
    cells[{entry.placement.row, entry.placement.column}] = cell;
  }
  if (rows.empty()) return "";
  // Decided by the words of the title, so renaming a table can bring the memcpy note back into its
  // heading.
  const bool ownUnits = table.find("ns per call") != std::string::npos ||
                        table.find("cycles per block") != std::string::npos;
  std::string text = "### " + table + (ownUnits ? "" : " (ours / memcpy, input bytes per second)") +
                     "\n\n| case |";
  for (const std::string &column : columns) text += " " + column + " |";
  text += "\n|---|";
  for (size_t i = 0; i < columns.size(); ++i) text += "---|";
  text += "\n";
  for (const std::string &row : rows) {
    text += "| " + row + " |";
    // A pair without a result is created here as an empty string and prints as a blank cell.
    for (const std::string &column : columns) text += " " + cells[{row, column}] + " |";
    text += "\n";
  }
  return text + "\n";
}

std::string BaselineLine() {
  std::string text = "memcpy, best of its placements:";
  // The map is ordered by size, so the smallest comes first.
  for (const auto &[size, names] : TheCatalog().baselines) {
    const double best = BestBaseline(size);
    if (best <= 0) continue;
    text += ' ';
    text += SizeLabel(size);
    text += Format(" %.1f GB/s;", best / 1e9);
  }
  return text + "\n\n";
}

}  // namespace

void Register(const std::string &name, const Placement &placement, BenchmarkBody body) {
  TheCatalog().entries.push_back({name, placement});
  benchmark::RegisterBenchmark(name.c_str(), body);
}

void PlaceAlso(const std::string &name, const Placement &placement) {
  // Adds only a place: registering the name again would run the benchmark twice.
  TheCatalog().entries.push_back({name, placement});
}

void SetCoreClock(double hz) { TheCatalog().coreHz = hz; }

void RegisterBaseline(const std::string &name, int64_t size, BenchmarkBody body) {
  TheCatalog().baselines[size].push_back(name);
  benchmark::RegisterBenchmark(name.c_str(), body);
}

void RecordRate(const std::string &name, double bytesPerSecond) {
  // The last rate recorded under a name stands.
  TheCatalog().rates[name] = bytesPerSecond;
}

std::string RatioTables() {
  std::vector<std::string> tables;
  for (const Entry &entry : TheCatalog().entries) {
    if (!entry.placement.table.empty()) AddOnce(&tables, entry.placement.table);
  }
  std::string text = BaselineLine();
  if (TheCatalog().coreHz > 0) {
    text += "core clock, measured by a chain of dependent additions: " +
            Format("%.2f GHz", TheCatalog().coreHz / 1e9) + "\n\n";
  }
  for (const std::string &table : tables) text += Table(table);
  return text;
}

}  // namespace bench
