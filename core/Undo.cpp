#include "core/Undo.h"

#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"

LayoutSnapshot::~LayoutSnapshot() { delete sheet; }

ModelSnapshot::~ModelSnapshot() { delete model; }
