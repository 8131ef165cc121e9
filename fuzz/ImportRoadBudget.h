#pragma once
// The fuzz targets read their input under an import budget of the import road's sizes, as the
// road reads a file of that many bytes: a refusal for what ran out ends the input like any
// failure, with the status the target gives failures.

#include <cstddef>

#include "core/ImportBudget.h"

template <class Run>
int UnderImportBudget(std::size_t inputBytes, int refused, Run&& run) {
  ImportBudget budget;
  ImportBudgetScope scope(budget);
  budget.NoteInputFile(0, 0, inputBytes);
  try {
    return run();
  } catch (const ImportBudgetExceeded&) {
    return refused;
  }
}
