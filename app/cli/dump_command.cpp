// dump FICHIER [--pythagorean]: the tablature and every parsed voice cell, as JSON on stdout.
#include <ostream>

#include "app/cli/argument_reader.h"
#include "app/cli/commands.h"
#include "app/cli/json.h"
#include "app/cli/loaded_tablature.h"
#include "notation/tuning.h"

namespace sonavel::cli {
namespace {

void AppendField(std::string& out, std::string_view name) {
  out.push_back(',');
  AppendJsonString(out, name);
  out.push_back(':');
}

void AppendCell(std::string& out, const TCellule& cell, const std::string& text) {
  out += "{\"voice\":";
  AppendJsonNumber(out, std::int64_t{cell.Row});
  AppendField(out, "column");
  AppendJsonNumber(out, std::int64_t{cell.Col} + 1);
  AppendField(out, "text");
  AppendJsonString(out, text);
  AppendField(out, "silence");
  AppendJsonBool(out, cell.IsSilence);
  AppendField(out, "hold");
  AppendJsonBool(out, cell.IsHold);
  AppendField(out, "glissStart");
  AppendJsonBool(out, cell.GlissStart);
  AppendField(out, "glissTarget");
  AppendJsonBool(out, cell.GlissTarget);
  AppendField(out, "octave");
  AppendJsonNumber(out, std::int64_t{cell.Octave});
  AppendField(out, "octaveShift");
  AppendJsonNumber(out, std::int64_t{cell.OctaveShift});
  AppendField(out, "pitchClass");
  AppendJsonNumber(out, std::int64_t{cell.PitchClass});
  AppendField(out, "key");
  AppendJsonNumber(out, cell.Key());
  AppendField(out, "deviation");
  AppendJsonNumber(out, cell.Deviation);
  AppendField(out, "bend");
  AppendJsonNumber(out, BendValue(cell.Deviation));
  AppendField(out, "error");
  AppendJsonString(out, cell.ErrorText);
  out.push_back('}');
}

}  // namespace

int RunDump(const Arguments& args, std::ostream& out, std::ostream& err) {
  bool pythagorean = false;
  ArgumentReader reader("Usage : sonavel-cli dump FICHIER [--pythagorean]\n");
  reader.Flag("--pythagorean", pythagorean);
  if (!reader.Read(args, 1, err)) return ExitError;

  LoadedTablature tablature(reader.Files()[0], err);
  TConsort& consort = tablature.Consort();
  consort.SetPythagorean(pythagorean);
  consort.CheckSyntax(false);
  const TabGrid& grid = tablature.Grid;

  std::string json = "{\"tempo\":";
  AppendJsonNumber(json, std::int64_t{tablature.TempoPosition});
  AppendField(json, "instrument");
  AppendJsonNumber(json, std::int64_t{tablature.Instrument});
  AppendField(json, "caption");
  AppendJsonString(json, tablature.MeasureText);
  AppendField(json, "durations");
  json.push_back('[');
  for (int col = 0; col < grid.ColCount(); ++col) {
    if (col > 0) json.push_back(',');
    AppendJsonNumber(json, consort.ColumnDuration(col, true));
  }
  json += "]";
  AppendField(json, "cells");
  json.push_back('[');
  bool first = true;
  for (int row = 1; row < grid.RowCount(); ++row) {
    for (int col = 0; col < grid.ColCount(); ++col) {
      if (!first) json.push_back(',');
      first = false;
      AppendCell(json, *consort.CellAt(row, col), grid.Cell(col, row));
    }
  }
  json += "]}\n";
  out << json;
  return ExitOk;
}

}  // namespace sonavel::cli
