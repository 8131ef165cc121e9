#pragma once
// The pages to print or export: cells (column, row) of the document's page grid, in the order
// they come out. Printing, preview, the PDF export, the cutter files and the page numbers of
// the 2D view rebuild the list before they use it; page numbers are 1-based positions in it.

#include <cstdint>
#include <vector>

class PMdoc;

struct PrintPageCell {
  int column = 0;
  int row = 0;
  bool operator==(const PrintPageCell&) const = default;
};

// Declared beside the page list for the print loop; it carries nothing.
class CPrintPageInfo {
 public:
  virtual ~CPrintPageInfo() = default;
};

// The last list built; emptied (never freed) by each rebuild.
extern std::vector<PrintPageCell> g_printPageList;
// Its length after the last rebuild; the page count every caller uses.
extern int g_printPageCount;

// Rebuilds the list from the installed document: every cell of the grid, rows outer and
// columns inner, or with bNoPrintBrankPage only the cells PageHasContent accepts.
void BuildPrintPageList();
// The same for a given document (the installed one when null).
void BuildPrintPageList(const PMdoc* doc);

// Everything the page list reads of the document (the content test and the grid), hashed: an
// equal key gives an equal list.
std::uint64_t PageListKey(const PMdoc& doc);
// The cells of the document's page grid (the installed one when null), counted without building
// the list: the page count when blank pages are kept, and never below it when they are left out.
long long PrintPageGridCount(const PMdoc* doc);

// True when something of the pattern touches the printable rectangle of page (column, row):
// a corner, a face edge crossing a page side, a page corner inside a part, a shown flap, or
// the box of a text or picture. False without a document or a sheet.
bool PageHasContent(int column, int row);
bool PageHasContent(const PMdoc* doc, int column, int row);

// The cell at 1-based position `page`; a number outside 1..g_printPageCount reads as 1, and
// an empty list gives (0, 0).
PrintPageCell GetPrintPagePosition(int page);

// The printable rectangle of page (column, row) in sheet millimetres.
struct PageRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
PageRect PrintablePageRect(const PMdoc& doc, int column, int row);
