// The output commands' parts that need windows: the fold animation stopped before printing,
// the print preview drawing its page into a memory picture at screen resolution, and a failed
// print job said once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/gtk/print.h>
#include <wx/print.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "app/CUnfoldAnimationDialog.h"
#include "app/OutputCommands.h"
#include "core/Settings.h"
#include "core/pattern/EdgeClassification.h"
#include "core/pattern/TKsheet.h"
#include "output/PageList.h"
#include "platform/StringTable.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"
#include "views/DisplayState.h"
#include "views/PatternPrintout.h"
#include "views/PrintPagePainter.h"

namespace {

TEST(OutputCommandsGui, PrintingStopsTheFoldAnimationAndHidesItsPanel) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  const int tool = g_patternTool;
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("frame"));
  auto* panel = new CUnfoldAnimationDialog(frame, [] {});
  panel->Show();
  panel->StartAnimation();
  ASSERT_TRUE(doc->animRunning);
  StopFoldAnimationOf(*frame);
  EXPECT_FALSE(doc->animRunning);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(g_patternTool, 1);

  // Without a panel the document's side is stopped all the same; without an animation the
  // panel is left alone.
  auto* bare = new wxFrame(nullptr, wxID_ANY, wxS("bare"));
  doc->animRunning = true;
  StopFoldAnimationOf(*bare);
  EXPECT_FALSE(doc->animRunning);
  panel->Show();
  StopFoldAnimationOf(*frame);
  EXPECT_TRUE(panel->IsShown());
  bare->Destroy();
  frame->Destroy();
  g_patternTool = tool;
}

bool White(const wxImage& image, int x, int y) {
  return image.GetRed(x, y) > 240 && image.GetGreen(x, y) > 240 && image.GetBlue(x, y) > 240;
}

TEST(OutputCommandsGui, PreviewDrawsThePageScaledIntoItsPicture) {
  SetSettingsToDefaults();
  bLineAlpha = true;  // the lines are part of the page bitmap, so they scale with it
  dLineAlphaValue = 1.0;
  bPrintPageNumber = false;
  bPrintTombo = false;
  cutTomboType = 0;
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  doc->paper.marginSide = doc->paper.marginTop = 15;
  doc->pageColumns = doc->pageRows = 1;
  // A 40 mm square 20 mm into the printable area: paper millimetres 35..75.
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{20, 20}, {60, 20}, {60, 60}, {20, 60}}});
  tvtest::LayOutObject(*doc, o, {0});
  doc->sheet->UpdateBounds(true);
  ClassifyPatternEdges(doc->sheet);

  // The preview's picture: the A4 page at 2 pixels per millimetre, printer at 600 dpi.
  wxBitmap picture(420, 594, 24);
  {
    wxMemoryDC memory(picture);
    memory.SetBackground(*wxWHITE_BRUSH);
    memory.Clear();
    wxGCDC dc(memory);
    PatternPrintout printout(doc.get(), true);
    printout.SetDC(&dc);
    printout.SetPPIPrinter(600, 600);
    printout.SetPPIScreen(96, 96);
    printout.OnPreparePrinting();
    printout.OnBeginPrinting();
    ASSERT_TRUE(printout.HasPage(1));
    EXPECT_TRUE(g_inPrintPreview);
    EXPECT_TRUE(printout.OnPrintPage(1));
    printout.SetDC(nullptr);
  }
  g_inPrintPreview = false;
  const wxImage image = picture.ConvertToImage();
  // Along the square's middle row the first drawn pixel is its left side at 35 mm = 70 px.
  const int row = 110;  // 55 mm
  int first = -1;
  for (int x = 0; x < image.GetWidth() && first < 0; ++x)
    if (!White(image, x, row)) first = x;
  EXPECT_NEAR(first, 70, 2);
  // Its right side at 75 mm = 150 px; nothing drawn beyond it on that row.
  int last = -1;
  for (int x = image.GetWidth() - 1; x >= 0 && last < 0; --x)
    if (!White(image, x, row)) last = x;
  EXPECT_NEAR(last, 150, 2);
  // Above the square the page stays blank.
  for (int x = 0; x < image.GetWidth(); x += 7) EXPECT_TRUE(White(image, x, 40)) << x;
  g_printPageList.clear();
  g_printPageCount = 0;
  SetSettingsToDefaults();
}

// A printer whose job goes as the toolkit's goes once its print dialog has been answered: the
// job, made with the dialog's settings (printing to `outputUri` when that is not empty), is
// attached to the print data, the printout is prepared and begun, and the job then ends as
// `result` says, the toolkit logging its own note of a failure.
class ScriptedPrinter : public wxPrinter {
 public:
  ScriptedPrinter(wxPrintDialogData* data, std::string outputUri, wxPrinterError result)
      : wxPrinter(data), outputUri_(std::move(outputUri)), result_(result) {}
  ~ScriptedPrinter() override {
    if (job_) unref_(job_);
    if (settings_) unref_(settings_);
  }
  bool Print(wxWindow*, wxPrintout* printout, bool) override {
    auto* native = wxDynamicCast(GetPrintDialogData().GetPrintData().GetNativeData(), wxGtkPrintNativeData);
    using NewObject = void* (*)();
    using SetValue = void (*)(void*, const char*, const char*);
    using SetSettings = void (*)(void*, void*);
    const auto newJob = reinterpret_cast<NewObject>(dlsym(RTLD_DEFAULT, "gtk_print_operation_new"));
    const auto newSettings = reinterpret_cast<NewObject>(dlsym(RTLD_DEFAULT, "gtk_print_settings_new"));
    const auto setValue = reinterpret_cast<SetValue>(dlsym(RTLD_DEFAULT, "gtk_print_settings_set"));
    const auto setSettings = reinterpret_cast<SetSettings>(dlsym(RTLD_DEFAULT, "gtk_print_operation_set_print_settings"));
    unref_ = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    EXPECT_TRUE(native && newJob && newSettings && setValue && setSettings && unref_);
    if (!native || !newJob || !newSettings || !setValue || !setSettings || !unref_) return false;
    job_ = newJob();
    settings_ = newSettings();
    if (!outputUri_.empty()) setValue(settings_, "output-uri", outputUri_.c_str());
    setSettings(job_, settings_);
    native->SetPrintJob(static_cast<GtkPrintOperation*>(job_));
    printout->OnPreparePrinting();
    printout->OnBeginPrinting();
    printout->OnEndPrinting();
    if (result_ == wxPRINTER_NO_ERROR) {
      sm_lastError = wxPRINTER_NO_ERROR;
      return true;
    }
    if (result_ == wxPRINTER_ERROR) wxLogError("Error while printing: ");
    sm_lastError = result_;
    return false;
  }

 private:
  std::string outputUri_;
  wxPrinterError result_;
  void* job_ = nullptr;
  void* settings_ = nullptr;
  void (*unref_)(void*) = nullptr;
};

// Counts what reaches the log.
class LogCounter : public wxLog {
 public:
  int errors = 0;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
    if (level <= wxLOG_Warning) ++errors;
  }
};

// A failed job is said once, in the program's words: the file of a job printed to a file, else
// the printer; the toolkit's own note never reaches the user. A cancelled or printed job says
// nothing.
TEST(OutputCommandsGui, AFailedPrintJobIsSaidOnceNamingWhereItWent) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  PMobject* o = tvtest::AddSheetPolygons(*doc->model, {{{20, 20}, {60, 20}, {60, 60}, {20, 60}}});
  tvtest::LayOutObject(*doc, o, {0});
  auto* counter = new LogCounter;
  wxLog* previous = wxLog::SetActiveTarget(counter);
  struct Case {
    const char* uri;
    wxPrinterError result;
    bool printed;
    int messages;
  };
  const std::string file = "file:///proc/1/pattern%20out.pdf";
  for (const Case c : {Case{file.c_str(), wxPRINTER_ERROR, false, 1}, Case{"", wxPRINTER_ERROR, false, 1},
                       Case{file.c_str(), wxPRINTER_CANCELLED, false, 0}, Case{"", wxPRINTER_NO_ERROR, true, 0}}) {
    ScopedUiRecorder ui;
    counter->errors = 0;
    wxPrintDialogData data;
    ScriptedPrinter printer(&data, c.uri, c.result);
    JobDestination destination;
    std::unique_ptr<wxPrintout> printout = MakePatternJobPrintout(doc.get(), destination);
    EXPECT_EQ(RunPrintJob(printer, nullptr, *printout, destination), c.printed) << c.uri << c.result;
    wxLog::FlushActive();
    EXPECT_EQ(counter->errors, 0) << c.uri << c.result;
    ASSERT_EQ(ui->messages().size(), static_cast<std::size_t>(c.messages)) << c.uri << c.result;
    if (c.messages) EXPECT_EQ(ui->messages()[0].text, PrintFailureText(c.uri)) << c.uri;
  }
  // The file is named, not the printer.
  EXPECT_NE(PrintFailureText(file), LoadResString(254));
  wxLog::SetActiveTarget(previous);
  delete counter;
  g_printPageList.clear();
  g_printPageCount = 0;
}

}  // namespace
