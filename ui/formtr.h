// The translation calls of the generated forms. The forms' texts are Spanish
// source texts; the program installs no catalogue of its own, so these return
// them unchanged unless a catalogue for the context is loaded.
#pragma once

#include <QString>

namespace shell {

// Context "MainWindow": the main window's form.
QString trMainWindow(const char* text, const char* disambiguation = nullptr);

// Context "Dialog": every dialog's form.
QString trDialog(const char* text, const char* disambiguation = nullptr);

}  // namespace shell
