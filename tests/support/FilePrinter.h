#pragma once
// A printer for GUI tests whose job is the toolkit's own print job, printing into a PDF file.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/gtk/print.h>
#include <wx/print.h>

#include <filesystem>

namespace tvtest {

// A printer whose job is the toolkit's own print job, as the Print command's is once its
// dialog has been answered: the toolkit draws the pages from its loop, through the printout,
// on the toolkit's print context. The pages go into the PDF file `file` (the toolkit's export)
// rather than to a printer: without its dialog the toolkit finds no "print to file" printer.
class FilePrinter : public wxPrinter {
 public:
  FilePrinter(wxPrintDialogData* data, std::filesystem::path file) : wxPrinter(data), file_(std::move(file)) {}
  bool Print(wxWindow*, wxPrintout* printout, bool) override {
    using NewObject = void* (*)();
    using SetSettings = void (*)(void*, void*);
    using SetExport = void (*)(void*, const char*);
    using Connect = unsigned long (*)(void*, const char*, void*, void*, void*, int);
    using Run = int (*)(void*, int, void*, void**);
    using Unref = void (*)(void*);
    const auto newJob = reinterpret_cast<NewObject>(dlsym(RTLD_DEFAULT, "gtk_print_operation_new"));
    const auto setSettings = reinterpret_cast<SetSettings>(dlsym(RTLD_DEFAULT, "gtk_print_operation_set_print_settings"));
    const auto setExport = reinterpret_cast<SetExport>(dlsym(RTLD_DEFAULT, "gtk_print_operation_set_export_filename"));
    const auto connect = reinterpret_cast<Connect>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
    const auto run = reinterpret_cast<Run>(dlsym(RTLD_DEFAULT, "gtk_print_operation_run"));
    const auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    GetPrintDialogData().GetPrintData().ConvertToNative();
    auto* native = wxDynamicCast(GetPrintDialogData().GetPrintData().GetNativeData(), wxGtkPrintNativeData);
    EXPECT_TRUE(native && newJob && setSettings && setExport && connect && run && unref);
    if (!native || !newJob || !setSettings || !setExport || !connect || !run || !unref) return false;
    wxGtkPrinter toolkit(&GetPrintDialogData());
    struct Job {
      wxGtkPrinter* printer;
      wxPrintout* printout;
    } job{&toolkit, printout};
    void* operation = newJob();
    native->SetPrintJob(static_cast<GtkPrintOperation*>(operation));
    setSettings(operation, native->GetPrintConfig());
    setExport(operation, file_.c_str());
    auto begin = +[](void* op, void* context, void* data) {
      auto* j = static_cast<Job*>(data);
      j->printer->BeginPrint(j->printout, static_cast<GtkPrintOperation*>(op), static_cast<GtkPrintContext*>(context));
    };
    auto draw = +[](void* op, void* context, int page, void* data) {
      auto* j = static_cast<Job*>(data);
      j->printer->DrawPage(j->printout, static_cast<GtkPrintOperation*>(op), static_cast<GtkPrintContext*>(context),
                           page);
    };
    auto end = +[](void*, void*, void* data) { static_cast<Job*>(data)->printout->OnEndPrinting(); };
    connect(operation, "begin-print", reinterpret_cast<void*>(begin), &job, nullptr, 0);
    connect(operation, "draw-page", reinterpret_cast<void*>(draw), &job, nullptr, 0);
    connect(operation, "end-print", reinterpret_cast<void*>(end), &job, nullptr, 0);
    constexpr int kExport = 3, kApplied = 1, kCancelled = 2;
    const int result = run(operation, kExport, nullptr, nullptr);
    native->SetPrintJob(nullptr);
    unref(operation);
    sm_lastError = result == kApplied ? wxPRINTER_NO_ERROR : result == kCancelled ? wxPRINTER_CANCELLED : wxPRINTER_ERROR;
    return result == kApplied;
  }

 private:
  std::filesystem::path file_;
};

}  // namespace tvtest
